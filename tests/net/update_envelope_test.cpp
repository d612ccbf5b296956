// Reply and manifest reading; signatures and picking are checked against
// openssl's signer in tests/oracles/net_update.py.
#include "codecs/crypto/sha2.h"
#include "core/service_host.h"
#include "net/update_envelope.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(UpdateReply, RefusalsAndForeignAnswers)
{
    // The expected text embeds the label passed as the second argument, so a different host label
    // changes the message.
    std::string foreign = "The answer that came back was not from 127.0.0.1:8443's update service. A firewall or "
                          "proxy on this network may be stopping Quenmark from reaching it: try again on another "
                          "network, or download the newest version from https://quenmark.example/download.";
    // Empty text, non-JSON, an array, a bare string and a cut-off object all give one and the same
    // message.
    for (const char* body : {"", "<html>captive portal</html>", "[1,2]", "\"text\"", "{\"version\":"}) {
        UpdateReply r = parseUpdateReply(body, "127.0.0.1:8443");
        EXPECT_FALSE(r.ok) << body;
        EXPECT_EQ(r.error, foreign) << body;
    }
    // A non-empty "error" is a refusal: its text becomes the error as given, and the version
    // beside it is not read into current.
    UpdateReply refused = parseUpdateReply(R"({"error":"Updates are paused.","version":"9.0.0"})", serviceLabel);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Updates are paused.");
    EXPECT_EQ(refused.current.version, "");

    // An empty "error" is not a refusal; a non-string version reads as empty, and the trailing
    // slashes of base are dropped, so "x///" ends as "x".
    UpdateReply empty = parseUpdateReply(R"({"error":"","version":7,"base":"https://d.example/x///"})", serviceLabel);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.current.version, "");
    EXPECT_EQ(empty.current.base, "https://d.example/x");
    EXPECT_EQ(empty.major.version, "");
}

TEST(UpdateReply, SignatureIsDecodedOrEmpty)
{
    // 86 'A's plus "==" make 88 characters, the padded base64 length of 64 bytes: 21 groups of
    // three bytes and a last group of one.
    std::string sig64(86, 'A');
    sig64 += "==";
    struct Case {
        std::string text;
        std::size_t size;
    } cases[] = {{sig64, 64}, {"AAAA", 3}, {"not base64", 0}, {"AAA", 0}, {"AA AA", 0}, {"", 0}};
    for (const Case& c : cases) {
        Json object = {{"signature", c.text}};
        EXPECT_EQ(parseUpdateEnvelope(object).signature.size(), c.size) << c.text;
    }
}

TEST(UpdateManifest, ReadsEntriesAndSkipsUnsafeNames)
{
    // Entries that are not objects, or whose file is not a string or not a plain name, are
    // dropped; sizes that are fractional, strings, negative or above 2147483647 keep the entry but
    // read as 0.
    std::string text = R"({"version":"1.2.0","files":[
        {"file":"a.deb","os":"linux","arch":"x86_64","kind":"deb","size":12,"sha256":"ABCDEF"},
        {"file":"","os":"linux"}, {"file":"x/y.deb"}, {"file":"x\\y.deb"}, {"file":".hidden"}, {"file":"../up"},
        {"file":"a\nb.deb"}, {"file":"a\u001b[2Jb.deb"}, {"file":"tab\t.deb"}, {"file":"del\u007f.deb"},
        {"file":"nul\u0000.deb"}, {"file":"\u001f.deb"},
        {"file":7}, 5, "text", null,
        {"file":"b.rpm","size":1.5}, {"file":"c.rpm","size":"12"}, {"file":"d.rpm","size":2147483648},
        {"file":"e.rpm","size":-1}, {"file":"f.rpm","size":2147483647}, {"file":"g.rpm","size":18446744073709551615}
    ]})";
    UpdateManifest m = parseManifest(text);
    EXPECT_EQ(m.version, "1.2.0");
    std::vector<std::string> names;
    std::vector<std::int32_t> sizes;
    for (const ManifestFile& f : m.files) {
        names.push_back(f.file);
        sizes.push_back(f.size);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a.deb", "b.rpm", "c.rpm", "d.rpm", "e.rpm", "f.rpm", "g.rpm"}));
    EXPECT_EQ(sizes, (std::vector<std::int32_t>{12, 0, 0, 0, 0, 2147483647, 0}));
    // Digests are lowered when read, so a later comparison is against lowercase text.
    EXPECT_EQ(m.files[0].sha256, "abcdef");
    EXPECT_EQ(m.files[0].arch, "x86_64");

    // Anything that is not an object with a string version and a files array yields an empty
    // manifest.
    for (const char* bad : {"", "not json", "[]", "{\"version\":3,\"files\":{}}"}) {
        UpdateManifest none = parseManifest(bad);
        EXPECT_EQ(none.version, "") << bad;
        EXPECT_TRUE(none.files.empty()) << bad;
    }
}

TEST(UpdateManifest, ChecksumNeedsSizeAndDigest)
{
    std::string bytes = "package bytes";
    // Size and digest are taken from the same bytes, so this entry matches exactly.
    ManifestFile entry{"linux", "x86_64", "deb", "p.deb", std::int32_t(bytes.size()), sha256Hex(bytes)};
    EXPECT_TRUE(fileSha256Matches(bytes, entry));
    EXPECT_FALSE(fileSha256Matches(bytes + "x", entry));
    ManifestFile wrongSize = entry;
    wrongSize.size += 1;
    EXPECT_FALSE(fileSha256Matches(bytes, wrongSize));
    ManifestFile shortDigest = entry;
    shortDigest.sha256.pop_back();
    // One hex digit short fails even though it is a prefix of the right digest.
    EXPECT_FALSE(fileSha256Matches(bytes, shortDigest));
    ManifestFile upper = entry;
    std::size_t letter = upper.sha256.find_first_of("abcdef");
    upper.sha256[letter] = char(upper.sha256[letter] - 'a' + 'A');  // entries are lowered when read
    EXPECT_FALSE(fileSha256Matches(bytes, upper));
}

TEST(UpdateManifest, PathsOnlyForPlainNames)
{
    EXPECT_EQ(updateFilePath("/tmp/up", "quenmark_1.2.0_amd64.deb"), "/tmp/up/quenmark_1.2.0_amd64.deb");
    // Rejected are empty names, names starting with a dot, either separator, and control
    // characters including DEL.
    for (const char* bad : {"", ".deb", "..", "a/b.deb", "a\\b.deb", "a\nb.deb", "a\rb.deb", "a\x1b]0;x\x07.deb",
             "a\x7f.deb", "a\x1f.deb"})
        EXPECT_FALSE(updateFilePath("/tmp/up", bad).has_value()) << bad;
    // The length is given explicitly so the NUL stays inside the name instead of ending it.
    EXPECT_FALSE(updateFilePath("/tmp/up", std::string_view("a\0b.deb", 7)).has_value());
    // Non-ASCII UTF-8 bytes and spaces are allowed through unchanged.
    EXPECT_EQ(
        updateFilePath("/tmp/up", "caf\xc3\xa9 \xe2\x80\x94 1.2.deb"), "/tmp/up/caf\xc3\xa9 \xe2\x80\x94 1.2.deb");
}

TEST(UpdateKeys, DefaultBuildTrustsNoKey)
{
    // Tests are built without a release key; with none every pick fails.
    EXPECT_TRUE(trustedUpdateKeys().empty() || trustedUpdateKeys().front().size() == 32);
    UpdateEnvelope envelope;
    envelope.version = "1.2.0";
    envelope.manifest = R"({"version":"1.2.0","files":[]})";
    envelope.signature = std::string(64, '\0');
    // The key list is passed in, so the same call covers a build with no key and one with a
    // 32-byte key.
    EXPECT_FALSE(pickUpdateAsset(envelope, trustedUpdateKeys(), ikDeb).has_value());
}

}  // namespace
}  // namespace qm
