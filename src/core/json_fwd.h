#pragma once
// The names of the JSON document types without the library's body, for
// headers that only pass documents along: including it costs next to
// nothing, while core/json.h compiles the whole library.
#include <nlohmann/json_fwd.hpp>

#include <memory>

namespace qm {

// A value inside a document, reached by reference (const JsonNode&,
// JsonNode*) and never held by value: the library frees one by gathering a
// list's or an object's children in a list of its own first, which takes
// memory, and a failure to allocate there ends the program.
using JsonNode = nlohmann::ordered_json;
// A document the program holds (a parse's result, a record's or a reply's,
// a local being made): a JsonNode that is freed from its leaves up, taking
// no memory, wherever it goes (core/json.h).
class Json;
// A document shared without copying and never changed once made.
using JsonPtr = std::shared_ptr<const Json>;

}  // namespace qm
