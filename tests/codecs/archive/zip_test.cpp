/*
 * Tests the zip writer and reader against the format's byte layout. Small helpers read and patch
 * little-endian fields, walk the central directory the writer produced, and slice out each
 * member's stored bytes. Tests can then check offsets, sizes and checksums directly, or damage one
 * field and compare the reader's error message. Writer tests cover the stored-or-deflated choice,
 * per-entry levels, timestamps, the format's count and length limits, and progress. Reader tests
 * cover the end-record search, repeated names, a total size limit, damaged and zip64 archives, and
 * reading from a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "codecs/archive/zip.h"
#include "codecs/archive/zip_writer.h"
#include "codecs/compress/crc32.h"
#include "codecs/compress/deflate.h"
#include "core/bytes.h"
#include "core/errors.h"
#include "qm_paths.h"

using namespace qm;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

uint32_t le32(const Bytes& b, size_t at) { return loadLe32(&b[at]); }

uint16_t le16(const Bytes& b, size_t at) { return loadLe16(&b[at]); }

// Writes v little-endian, low byte first, matching what le32 reads back.
void set32(Bytes& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b[at + i] = uint8_t(v >> (8 * i));
}

void set16(Bytes& b, size_t at, uint16_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A central directory record as written.
struct Record {
    size_t at;  // where the record starts
    uint16_t method, time, date;
    uint32_t crc, compressedSize, size, offset;
    std::string name;
};

// Assumes an archive with no trailing comment, so the end record is the last 22 bytes. It also
// assumes records with no extra or comment fields, since each record is taken as 46 bytes plus its
// name. The directory offset comes from end+16 and the record count from end+10.
std::vector<Record> directory(const Bytes& zip)
{
    size_t end = zip.size() - 22;
    std::vector<Record> records;
    size_t pos = le32(zip, end + 16);
    for (int i = 0; i < le16(zip, end + 10); i++) {
        Record r{pos, le16(zip, pos + 10), le16(zip, pos + 12), le16(zip, pos + 14), le32(zip, pos + 16),
            le32(zip, pos + 20), le32(zip, pos + 24), le32(zip, pos + 42),
            std::string(zip.begin() + long(pos) + 46, zip.begin() + long(pos) + 46 + le16(zip, pos + 28))};
        records.push_back(r);
        pos += 46 + r.name.size();
    }
    return records;
}

// The member's bytes follow its 30-byte local header and name, which assumes the local header
// carries no extra field.
Bytes payloadOf(const Bytes& zip, const Record& r)
{
    size_t start = r.offset + 30 + r.name.size();
    return Bytes(zip.begin() + long(start), zip.begin() + long(start + r.compressedSize));
}

// Returns the ValueError message, or "(unpacked)" when reading succeeds; any other exception type
// propagates to the test.
std::string failure(const Bytes& zip)
{
    try {
        unzipBytes(zip);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "(unpacked)";
}

// A fixed seed gives the same bytes on every call, so a test can rebuild its expected data instead
// of keeping it.
Bytes randomBytes(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes out(n);
    for (auto& b : out)
        b = uint8_t(random());
    return out;
}

using Calls = std::vector<std::pair<int64_t, int64_t>>;

}  // namespace

TEST(ZipWriter, EmptyListIsTheEndRecordAlone)
{
    // With no entries the archive is only the 22-byte end record: its signature, then all counts,
    // sizes and offsets zero.
    Bytes expected(22, 0);
    set32(expected, 0, 0x06054B50);
    EXPECT_EQ(zipFiles({}), expected);
}

TEST(ZipWriter, StoresUnlessDeflatingIsShorter)
{
    const ZipEntry entries[] = {
        {"empty", {}},
        {"noise", randomBytes(5000, 1)},
        {"text", Bytes(10000, 'a')},
    };
    // Only the first entry gets level 9; the others fall back to the default 6.
    const int32_t levels[] = {9};
    Bytes zip = zipFiles(entries, 6, levels);
    auto records = directory(zip);
    ASSERT_EQ(records.size(), 3u);
    // An empty entry is stored with CRC 0, and 5000 random bytes stay stored because deflating
    // them is not shorter.
    EXPECT_EQ(records[0].method, 0);
    EXPECT_EQ(records[0].compressedSize, 0u);
    EXPECT_EQ(records[0].crc, 0u);
    EXPECT_EQ(records[1].method, 0);
    EXPECT_EQ(payloadOf(zip, records[1]), entries[1].data);
    EXPECT_EQ(records[2].method, 8);
    EXPECT_LT(records[2].compressedSize, 200u);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(records[i].size, entries[i].data.size());
        EXPECT_EQ(records[i].crc, crc32(entries[i].data));
        // The local record repeats the directory's fields.
        EXPECT_TRUE(std::equal(zip.begin() + long(records[i].offset) + 4, zip.begin() + long(records[i].offset) + 30,
            zip.begin() + long(records[i].at) + 6));
    }
}

TEST(ZipWriter, PerEntryLevelsOverrideTheDefault)
{
    Bytes text;
    for (int i = 0; i < 3000; i++)
        text.push_back(uint8_t("the quick brown fox jumps "[i % 26] + i % 7));
    const ZipEntry entries[] = {{"a", text}, {"b", text}, {"c", text}};
    // Levels apply by position: "a" at 0 is stored, "b" is deflated at 9, and "c", past the end of
    // the array, uses the default 6.
    const int32_t levels[] = {0, 9};
    Bytes zip = zipFiles(entries, 6, levels);
    auto records = directory(zip);
    EXPECT_EQ(records[0].method, 0);
    EXPECT_EQ(payloadOf(zip, records[1]), deflateData(text, 9, {}));
    EXPECT_EQ(payloadOf(zip, records[2]), deflateData(text, 6, {}));
}

TEST(ZipWriter, LaysOutRecordsAndReadsBack)
{
    const ZipEntry entries[] = {{"first.txt", bytesOf("hello")}, {"dir/", {}}, {"dir/second", Bytes(3000, 7)}};
    DosDateTime before = dosDateTime();
    Bytes zip = zipFiles(entries);
    DosDateTime after = dosDateTime();
    auto records = directory(zip);
    // The second local record starts after the first one's 30-byte header, the 9 bytes of
    // "first.txt" and its data.
    EXPECT_EQ(records[1].offset, 30 + 9 + records[0].compressedSize);
    EXPECT_EQ(le32(zip, zip.size() - 6), records[0].at);  // directory offset
    // End+12 holds the directory size: everything from the first record up to the end record.
    EXPECT_EQ(le32(zip, zip.size() - 10), zip.size() - 22 - records[0].at);
    // Date goes in the high half so a single number orders both fields; every entry must share one
    // stamp taken between the two clock reads.
    auto stamp = [](uint16_t date, uint16_t time) { return uint32_t(date) << 16 | time; };
    for (const Record& r : records) {
        EXPECT_EQ(stamp(r.date, r.time), stamp(records[0].date, records[0].time));
        EXPECT_GE(stamp(r.date, r.time), stamp(before.date, before.time));
        EXPECT_LE(stamp(r.date, r.time), stamp(after.date, after.time));
    }
    ZipContents back = unzipBytes(zip);
    ASSERT_EQ(back.size(), 3u);
    for (const ZipEntry& e : entries)
        EXPECT_EQ(back.at(e.name), e.data) << e.name;
}

TEST(ZipWriter, DosDateTimeIsTheLocalClock)
{
    std::tm local{}, later{};
    DosDateTime stamp;
    // Both readings must fall in the same hour, or the hour check below could compare across a
    // change.
    do {  // retry across a change of the hour
        std::time_t now = std::time(nullptr);
        localtime_r(&now, &local);
        stamp = dosDateTime();
        now = std::time(nullptr);
        localtime_r(&now, &later);
    } while (later.tm_hour != local.tm_hour);
    // DOS dates count years from 1980 in bits 9 and up and months 1 to 12 in bits 5 to 8. The low
    // 5 bits of the time hold seconds halved, so they never exceed 29.
    EXPECT_EQ(stamp.date >> 9, local.tm_year + 1900 - 1980);
    EXPECT_EQ(stamp.date >> 5 & 15, local.tm_mon + 1);
    EXPECT_EQ(stamp.time >> 11, local.tm_hour);
    EXPECT_LE(stamp.time & 31, 29);
}

TEST(ZipWriter, RefusesWhatTheFormatCannotDescribe)
{
    // Name length is a 16-bit field, so 65536 characters are refused and 65535 are accepted. The
    // same holds for an entry count of 65536.
    std::vector<ZipEntry> longName = {{std::string(65536, 'n'), {}}};
    EXPECT_THROW(zipFiles(longName), ValueError);
    longName[0].name.pop_back();
    EXPECT_EQ(directory(zipFiles(longName))[0].name.size(), 65535u);
    std::vector<ZipEntry> many(65536, ZipEntry{"x", {}});
    EXPECT_THROW(zipFiles(many), ValueError);
}

TEST(ZipWriter, ProgressCountsEveryEntry)
{
    const ZipEntry entries[] = {{"a", {}}, {"b", Bytes(10, 1)}, {"c", Bytes(100, 2)}};
    Calls calls;
    zipFiles(entries, 0, {}, [&](int64_t done, int64_t total) { calls.push_back({done, total}); });
    // The empty entry still counts as 1, so the totals run 1, 11, 111 out of 1 + 10 + 100.
    EXPECT_EQ(calls, (Calls{{1, 111}, {11, 111}, {111, 111}}));

    calls.clear();
    zipFiles(entries, 6, {}, [&](int64_t done, int64_t total) { calls.push_back({done, total}); });
    EXPECT_EQ(calls.back(), (std::pair<int64_t, int64_t>{111, 111}));
    for (size_t i = 1; i < calls.size(); i++)
        EXPECT_LE(calls[i - 1].first, calls[i].first);
}

TEST(Unzip, FindsTheEndRecordBehindTheLongestComment)
{
    Bytes zip = zipFiles(std::vector<ZipEntry>{{"a", bytesOf("x")}});
    Bytes commented = zip;
    // The comment-length field is set to its maximum and that many bytes are appended; one byte
    // more puts the end record beyond the reader's search.
    set16(commented, commented.size() - 2, 65535);
    commented.resize(commented.size() + 65535, 'c');
    EXPECT_EQ(unzipBytes(commented).at("a"), bytesOf("x"));
    commented.push_back('c');
    EXPECT_EQ(failure(commented), "not a zip file (no directory)");
}

TEST(Unzip, DirectoriesEmptyArchivesAndRepeatedNames)
{
    ZipContents docs = unzipBytes(zipFiles(std::vector<ZipEntry>{{"docs/", {}}, {"docs/a.txt", bytesOf("A")}}));
    EXPECT_EQ(docs, (ZipContents{{"docs/", {}}, {"docs/a.txt", bytesOf("A")}}));
    EXPECT_TRUE(unzipBytes(zipFiles({})).empty());
    // Of two entries with the same name, the later one's data is kept.
    ZipContents twice = unzipBytes(zipFiles(std::vector<ZipEntry>{{"n", bytesOf("1")}, {"n", bytesOf("2")}}));
    EXPECT_EQ(twice, (ZipContents{{"n", bytesOf("2")}}));
}

// Directory records that all point at one member's data: each copy counts
// against the one limit the caller gives for the whole archive.
TEST(Unzip, MembersShareOneTotalLimit)
{
    const Bytes one = zipFiles(std::vector<ZipEntry>{{"big", Bytes(1000, 'z')}});
    const Record r = directory(one)[0];
    const size_t recordSize = 46 + r.name.size();
    Bytes zip(one.begin(), one.begin() + long(r.at));
    for (int i = 0; i < 5; ++i)
        zip.insert(zip.end(), one.begin() + long(r.at), one.begin() + long(r.at + recordSize));
    Bytes end(one.end() - 22, one.end());
    // Entries on this disk (8) and in total (10) both become 5, and the directory size (12) covers
    // five copies of the record.
    set16(end, 8, 5);
    set16(end, 10, 5);
    set32(end, 12, uint32_t(5 * recordSize));
    zip.insert(zip.end(), end.begin(), end.end());

    // Five records of 1000 bytes fit a limit of exactly 5000; at 4999 the copies are refused, as
    // is a single member over its limit.
    EXPECT_EQ(unzipBytes(zip, {}, 5000).at("big"), Bytes(1000, 'z'));
    EXPECT_THROW(unzipBytes(zip, {}, 4999), ZipLimitError);
    EXPECT_THROW(unzipBytes(one, {}, 999), ZipLimitError);
}

TEST(Unzip, RefusesDamagedArchivesWithTheirMessages)
{
    const Bytes stored = zipFiles(std::vector<ZipEntry>{{"a.txt", bytesOf("some text")}});
    const Bytes deflated = zipFiles(std::vector<ZipEntry>{{"a.txt", Bytes(1000, 'z')}});
    const size_t dir = directory(stored)[0].at;
    const size_t deflatedDir = directory(deflated)[0].at;
    const size_t end = stored.size() - 22;
    // Takes the archive by value, so each case damages its own copy of the good archive.
    auto patched = [](Bytes zip, auto change) {
        change(zip);
        return zip;
    };
    // Each case breaks one field: the end record (end+10 count, end+16 offset), a directory record
    // (dir+10 method, +16 CRC, +20 compressed size, +24 size, +28 name length, +42 local offset)
    // or the local header (signature at 0, name length at 26). Byte 35 is the first deflate byte
    // after the 30-byte header and "a.txt"; setting bits 1 and 2 makes the block type 3.
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(21, 0), "not a zip file"},
        {Bytes(22, 0), "not a zip file (no directory)"},
        {patched(stored, [&](Bytes& z) { set16(z, end + 10, 2); }), "damaged zip directory"},
        {patched(stored, [&](Bytes& z) { set32(z, end + 16, 3); }), "damaged zip directory"},
        {patched(stored, [&](Bytes& z) { set32(z, end + 16, 0x7FFFFFF0); }), "damaged zip directory"},
        {patched(stored, [&](Bytes& z) { set16(z, dir + 28, 60000); }), "damaged zip directory"},
        {patched(stored, [&](Bytes& z) { z[0] = 'Q'; }), "damaged zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { set32(z, dir + 42, 1); }), "damaged zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { set32(z, dir + 42, 0x80000000); }), "damaged zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { set32(z, dir + 20, 5000); }), "truncated zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { set16(z, 26, 5000); }), "truncated zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { set16(z, dir + 10, 12); }), "unsupported compression in zip entry a.txt"},
        {patched(stored, [&](Bytes& z) { z[dir + 16] ^= 1; }), "zip entry a.txt does not check out"},
        {patched(stored, [&](Bytes& z) { set32(z, dir + 24, 8); }), "zip entry a.txt does not check out"},
        {patched(deflated, [&](Bytes& z) { z[deflatedDir + 16] ^= 1; }), "zip entry a.txt does not check out"},
        {patched(deflated, [&](Bytes& z) { set32(z, deflatedDir + 24, 999); }), "zip entry a.txt does not check out"},
        {patched(deflated, [&](Bytes& z) { set32(z, deflatedDir + 24, 1001); }), "zip entry a.txt does not check out"},
        {patched(deflated, [&](Bytes& z) { z[35] |= 6; }), "bad block type"},
        {patched(stored, [&](Bytes& z) { set32(z, dir + 24, 0xFFFFFFFF); }), "zip64 archives are not supported"},
    };
    for (const auto& [zip, message] : cases)
        EXPECT_EQ(failure(zip), message);

    // A zip64 end locator before the end record: read from the classic fields
    // while they hold the values (what a writer streaming from a pipe
    // leaves), refused once one of them is saturated.
    Bytes zip64 = stored;
    Bytes locator(20, 0);
    set32(locator, 0, 0x07064B50);
    zip64.insert(zip64.end() - 22, locator.begin(), locator.end());
    EXPECT_EQ(failure(zip64), "(unpacked)");
    const size_t zip64End = zip64.size() - 22;
    // Offsets 8 and 10 are the 16-bit entry counts; 12 and 16 are the 32-bit directory size and
    // offset.
    for (auto [at, wide] : {std::pair{10, false}, {8, false}, {12, true}, {16, true}}) {
        Bytes saturated = zip64;
        if (wide)
            set32(saturated, zip64End + size_t(at), 0xFFFFFFFF);
        else
            set16(saturated, zip64End + size_t(at), 0xFFFF);
        EXPECT_EQ(failure(saturated), "zip64 archives are not supported") << at;
    }
}

TEST(Unzip, ProgressWeighsMembersBySize)
{
    const ZipEntry entries[] = {{"a", {}}, {"b", Bytes(10, 1)}, {"c", Bytes(100, 2)}};
    Calls calls;
    unzipBytes(zipFiles(entries, 0), [&](int64_t done, int64_t total) { calls.push_back({done, total}); });
    // Unzipping reports the same size-weighted totals as the writer.
    EXPECT_EQ(calls, (Calls{{1, 111}, {11, 111}, {111, 111}}));

    // A throwing callback aborts the read, and its own exception reaches the caller unchanged.
    auto stop = [](int64_t, int64_t) { throw std::runtime_error("stop"); };
    EXPECT_THROW(unzipBytes(zipFiles(entries, 6), stop), std::runtime_error);
}

TEST(Unzip, ReadsFiles)
{
    std::string path = std::string(QM_BINARY_DIR) + "/zip_test_read.zip";
    Bytes zip = zipFiles(std::vector<ZipEntry>{{"k", randomBytes(100000, 4)}});
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(file);
    std::fwrite(zip.data(), 1, zip.size(), file);
    std::fclose(file);
    EXPECT_EQ(unzipFile(path).at("k"), randomBytes(100000, 4));
    std::remove(path.c_str());
    // Once the file is removed, reading it fails with IOError rather than ValueError.
    EXPECT_THROW(unzipFile(path), IOError);
}
