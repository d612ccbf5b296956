#pragma once
// Every page of the program as the page sweep visits it: the views that
// ready their page first (a calendar view, a search run, a statement in the
// import review, a signed-in account), and every other row of pageRows as
// its page opens, under its start-up switch's name, in the rows' order. A
// page added to pageRows is visited without being named here.
#include <functional>
#include <string>
#include <vector>

#include "pages/page_harness.h"

namespace qm::testing {

struct PageView {
    std::string name;
    std::function<void(PageHarness&)> show;
};

const std::vector<PageView>& everyPageView();

// Shows the view and draws until it is ready: three frames, and for the
// import review as many more as the statement takes to be read off the
// frame loop. False when it never reached the review.
bool visitPageView(PageHarness& h, const PageView& view);

}  // namespace qm::testing
