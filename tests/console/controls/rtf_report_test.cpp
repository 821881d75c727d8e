// The report generator: reports from RTF and text templates compared byte for byte with golden files,
// one report read back by a real RTF reader, the pieces of the template and data syntax as tables,
// and every failure with the old report left as it was.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/resource.h>

#include "console/controls/rtf_merge.h"
#include "console/controls/rtf_report.h"
#include "console/controls/rtf_template.h"
#include "platform/vcl/format_settings.h"
#include "platform/win32/codepage.h"
#include "tests/dead_pid.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using tvx::controls::rtf::prepared_template;
using tvx::controls::rtf::template_kind;

// REPORT_FIXTURES must be defined at compile time as the folder holding the templates, data and
// golden files.
std::string fixture(const std::string& name) {
    return std::string(REPORT_FIXTURES) + "/" + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads in binary, so CR bytes and any other bytes compare exactly; a missing file gives an
    // empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Templates, data and the report's messages use code page 1251, so Cyrillic test text written in
// UTF-8 is converted first.
std::string cp1251(const char* utf8) {
    return tvx::win32::utf8_to_cp1251(utf8);
}

// The message of the report error that fn throws, in UTF-8; "" when it throws none.
template <class F> std::string report_error(F&& fn) {
    try {
        fn();
    } catch (const VoziZIV_interface::VoziZIV_Error& e) {
        // The message is converted back to UTF-8 so it can be compared with the UTF-8 literals
        // below.
        return tvx::win32::cp1251_to_utf8(e.msg);
    }
    return "";
}

// Lists only the top level of the folder; the tests compare these sets to show that a build leaves
// no extra file, such as a partial report.
std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class ReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        tvx::controls::report_environment env;
        // A fixed clock of 5 March 2024, 14:07, which is the "Report 05.03.2024 14:07" the RTF
        // reader test looks for.
        env.local_time = [](SYSTEMTIME& t) {
            t = SYSTEMTIME{};
            t.wYear = 2024, t.wMonth = 3, t.wDay = 5, t.wHour = 14, t.wMinute = 7;
        };
        // Fonts are collected instead of registered, and 1 is returned to the report as the
        // result.
        env.add_font = [this](LPCSTR file) {
            fonts.insert(file);
            return 1;
        };
        previous = tvx::controls::set_report_environment(env);
    }
    // The environment is put back because add_font captures this fixture, which is gone after the
    // test.
    void TearDown() override { tvx::controls::set_report_environment(previous); }

    std::string path(const std::string& name) const { return folder / name; }

    tvx::test::temp_folder folder;
    std::set<std::string> fonts;
    tvx::controls::report_environment previous;
    // One builder per test; some tests call Create on it more than once.
    CRTFReport report{nullptr};
};

struct golden_case {
    const char* name;
    const char* template_file;
    const char* data_file;
    const char* expected_file;
};

class ReportGolden : public ReportTest, public ::testing::WithParamInterface<golden_case> {};

TEST_P(ReportGolden, ReportMatchesItsGoldenFileByteForByte) {
    const golden_case& c = GetParam();
    const std::string out = path("report");
    report.Create(fixture(c.data_file), fixture(c.template_file), out);
    EXPECT_FALSE(report.errors());
    EXPECT_EQ(read_file(out), read_file(fixture(c.expected_file)));
    // The folder holds only the report, so the build left no temporary file beside it.
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"report"});
}

INSTANTIATE_TEST_SUITE_P(
    Templates, ReportGolden,
    ::testing::Values(
        // Bands in the order A R R L B C, free fields, date and time, escaped values, a line break.
        golden_case{"rtf_bands_and_free_fields", "clips.rtf", "clips.dat", "clips.expected.rtf"},
        // Field name cleaning, a marker change, raw values and a form feed in a text report.
        golden_case{"text_template", "clips.txt", "clips_text.dat", "clips.expected.txt"},
        // Lines after |DOS: come from code page 866; those before it and after |WIN: stay as read.
        golden_case{"oem_data", "names.txt", "names_oem.dat", "names_oem.expected.txt"},
        // Anything before {\rtf makes a text template; an empty data file leaves the bare template.
        golden_case{"byte_order_mark_and_no_data", "bom.txt", "empty.dat", "bom.expected.txt"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, RtfReaderReadsTheReport) {
    const std::string out = path("clips.rtf");
    report.Create(fixture("clips.dat"), fixture("clips.rtf"), out);
    std::string text;
    // unrtf must be on PATH; 2>&1 adds its error output to the text, so a failure shows why.
    FILE* pipe = ::popen(("unrtf --text '" + out + "' 2>&1").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[4096];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
        text.append(buffer, got);
    ASSERT_EQ(::pclose(pipe), 0) << text;
    // "C:\\tmp {x}" shows that the backslash and braces a data value carries come back from the
    // RTF reader unchanged after escaping.
    for (const char* line :
         {"Report 05.03.2024 14:07", "Limit 60 km/h #", "Clip Ivanov: 95 km/h", "Clip C:\\tmp {x}: 101 km/h",
          "Note: first\nsecond", "Between clips", "Total 2 clips, end"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

struct failure_case {
    const char* name;
    const char* template_text; // null: no template file
    const char* data_text;     // null: no data file
    const char* report_name;   // within the folder
    const char* message;
    bool report_open_flag;
};

class ReportFailure : public ReportTest, public ::testing::WithParamInterface<failure_case> {};

TEST_P(ReportFailure, ThrowsItsMessageAndLeavesTheOldReport) {
    const failure_case& c = GetParam();
    // A null text leaves that file missing, which is how the no_template and no_data cases fail.
    if (c.template_text) write_file(path("t"), c.template_text);
    if (c.data_text) write_file(path("d"), c.data_text);
    write_file(path("old.rtf"), "OLD");
    // The folder exists for the report_is_a_folder case; the snapshot is taken after all setup, so
    // an equal set afterwards means a failed build neither added nor removed a file.
    fs::create_directory(path("folder"));
    const std::set<std::string> before = names_in(folder.path());

    EXPECT_EQ(report_error([&] { report.Create(path("d"), path("t"), path(c.report_name)); }), c.message);
    // The flag is the builder's errors() value after the throw: set only when the report file
    // could not be opened.
    EXPECT_EQ(report.errors(), c.report_open_flag);
    EXPECT_EQ(read_file(path("old.rtf")), "OLD");
    EXPECT_EQ(names_in(folder.path()), before);
}

constexpr const char* structure = "Ошибка в структуре файла шаблона и/или данных";
constexpr const char* report_not_open = "Не открыт файл отчета.\nВОЗМОЖНО НЕ ЗАКРЫТ СТАРЫЙ ОТЧЕТ.";

INSTANTIATE_TEST_SUITE_P(
    Builds, ReportFailure,
    ::testing::Values(
        failure_case{"no_template", nullptr, "", "old.rtf", "Не открыт файл шаблона", false},
        failure_case{"no_data", "#D1#x#D1#", nullptr, "old.rtf", "Не открыт файл данных", false},
        failure_case{"report_folder_missing", "x", "", "missing/r.rtf", report_not_open, true},
        failure_case{"report_is_a_folder", "x", "", "folder", report_not_open, true},
        failure_case{"odd_field_markers", "{\\rtf1 #A# #B}", "", "old.rtf", structure, false},
        // Band records already written when the bad one comes.
        failure_case{"band_9_in_rtf", "{\\rtf1 #D1#x#D1#}", "|1:A:b\n|1:A:c\n|9:A:b\n", "old.rtf", structure,
                     false},
        failure_case{"band_8_in_text", "#D1#x#D1#", "#9 a comment is not looked at\n|1:A:b\n|8:A:b\n",
                     "old.rtf", structure, false},
        failure_case{"second_character_9", "#D1#x#D1#", "x9\n", "old.rtf", structure, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportTest, ReportOpenFlagIsClearedByTheNextBuild) {
    write_file(path("t"), "x");
    write_file(path("d"), "");
    // The first build fails to open its report and sets errors(); the successful Create on the
    // same builder then clears it.
    EXPECT_NE(report_error([&] { report.Create(path("d"), path("t"), path("missing/r")); }), "");
    EXPECT_TRUE(report.errors());
    report.Create(path("d"), path("t"), path("r"));
    EXPECT_FALSE(report.errors());
    EXPECT_EQ(read_file(path("r")), "x");
}

TEST_F(ReportTest, ProgressCountsEveryRecordOnceAndCanStopTheBuild) {
    write_file(path("t"), "#D1#<#A#>#D1#");
    write_file(path("d"), "|1:A:1\r\n# comment\r\n\r\n|1:A:2\r\n");
    std::vector<int> lines;
    int counter = -1;
    // counter starts at -1 to show that BuildReport sets it. The callback gets every line numbered
    // from 1, comment and empty lines included, and a return of 0 lets the build go on.
    BuildReport(path("d"), path("t"), path("r"), counter, [&](int line) {
        lines.push_back(line);
        return 0;
    });
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
    // The CR before each LF does not reach the report.
    EXPECT_EQ(read_file(path("r")), "<1><2>");

    EXPECT_EQ(report_error([&] {
                  BuildReport(path("d"), path("t"), path("r"), counter, [](int line) { return line == 2; });
              }),
              "Создание отчета прервано");
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(read_file(path("r")), "<1><2>");
}

TEST_F(ReportTest, WriteFailureLeavesTheOldReport) {
    write_file(path("t"), "#D1#<#A#>#D1#");
    std::string data;
    // 2000 records of about 106 bytes come to roughly 210 KB.
    for (int i = 0; i < 2000; ++i)
        data += "|1:A:" + std::string(100, 'v') + "\n";
    write_file(path("d"), data);
    write_file(path("r"), "OLD");

    // Files of this process may grow to 16 KiB only; the report needs about 200 KiB.
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // process.
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 16 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string message = report_error([&] { report.Create(path("d"), path("t"), path("r")); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(message, "Ошибка записи в файл отчета");
    EXPECT_EQ(read_file(path("r")), "OLD");
    // Only the three files remain: the partial report was removed and the old one kept.
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"d", "r", "t"}));
}

TEST_F(ReportTest, APartialReportLeftByAKilledBuildGoesAtTheNextBuildOfThatReport) {
    write_file(path("t"), "new");
    write_file(path("d"), "");
    // The name has the form of a partial report of "r" written by a process id that is no longer
    // running.
    const std::string stale = ".r." + std::to_string(tvx::test::dead_pid()) + "-0badf00d.part";
    write_file(path(stale), "half a report");
    report.Create(path("d"), path("t"), path("r"));
    EXPECT_EQ(read_file(path("r")), "new");
    // The stale partial file is gone after the next build of "r".
    EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"d", "r", "t"}));
}

TEST_F(ReportTest, FontFieldsRegisterOnlyFontFilesInTheTemplatesFolder) {
    fs::create_directories(path("t/sub"));
    // One font in the template's folder, one in a subfolder, and one outside it, reached through a
    // relative path, an absolute path and a link.
    for (const char* f : {"t/arial.ttf", "t/sub/inner.ttf", "outside.ttf"})
        write_file(path(f), "font");
    fs::create_symlink("../outside.ttf", path("t/link.ttf"));
    const std::string absolute = path("outside.ttf");
    write_file(path("t/report.rtf"),
               "{\\rtf1 #FONT=arial.ttf# #FONT=sub\\inner.ttf# #FONT=../outside.ttf# #FONT=" + absolute +
                   "# #FONT=link.ttf# #FONT=missing.ttf#}");
    // Free field records fill the fields named by the cleaned file names of the first two fonts.
    write_file(path("d"), "|0:arialttf:A\n|0:subinnerttf:B\n");

    report.Create(path("d"), path("t/report.rtf"), path("r"));
    const fs::path t = fs::canonical(path("t"));
    // Only the two fonts inside the template's folder are registered, as canonical paths; the
    // backslash in sub\inner.ttf is read as a folder separator.
    EXPECT_EQ(fonts, (std::set<std::string>{(t / "arial.ttf").string(), (t / "sub/inner.ttf").string()}));
    // A and B fill the first two fields; the other four come out empty, leaving only the spaces
    // between them.
    EXPECT_EQ(read_file(path("r")), "{\\rtf1 A B    }");
}

TEST_F(ReportTest, DelimitersInValuesAreDroppedAndReplacementsDoNotRepeat) {
    write_file(path("t"), "#D1#[#A#]#D1#");
    // \v is the character that wraps a key in the merge, so it is dropped from values; "x\v\vA\vy"
    // becomes "xAy", and its "A" is never taken for the #A# field.
    write_file(path("d"), "|1:A:x\v\vA\vy\n");
    report.Create(path("d"), path("t"), path("r"));
    EXPECT_EQ(read_file(path("r")), "[xAy]");

    std::string text = "1K2K3";
    // A replacement is not searched again, so "<K>" holding K does not loop: "1K2K3" becomes
    // "1<K>2<K>3".
    ReplaceAllText(text, "K", "<K>");
    EXPECT_EQ(text, "1<K>2<K>3");
}

TEST_F(ReportTest, ReportReplacesTheFileALinkNames) {
    write_file(path("target"), "OLD");
    fs::create_symlink("target", path("link"));
    write_file(path("t"), "new");
    write_file(path("d"), "");
    report.Create(path("d"), path("t"), path("link"));
    // The link stays a link, and the new report is written to the file it names.
    EXPECT_TRUE(fs::is_symlink(path("link")));
    EXPECT_EQ(read_file(path("target")), "new");
}

struct band_case {
    const char* name;
    int rtf_band;
    int text_band;
};

TEST(ReportFields, BandFieldNames) {
    // A band field is a band section's marker; every other name is a placeholder.
    const band_case cases[] = {
        {"D1", 1, 1},   {"1D", 1, 1},   {"D10", 1, 1}, {"1", 1, 1},    {"3rd", 3, 3},
        {"D7", 7, 7},   {"D8", 8, 0},   {"8D", 8, 0},  {"D9", 0, 0},   {"9D", 0, 0},
        {"D0", 0, 0},   {"0D", 0, 0},   {"D0x", 0, 0}, {"12D", 0, 0},  {"11", 0, 0},
        {"2024", 0, 0}, {"DATE", 0, 0}, {"D", 0, 0},   {"NAME", 0, 0}, {"", 0, 0},
    };
    for (const band_case& c : cases) {
        EXPECT_EQ(tvx::controls::rtf::band_of_field(c.name, 9), c.rtf_band) << c.name;
        EXPECT_EQ(tvx::controls::rtf::band_of_field(c.name, 8), c.text_band) << c.name;
    }
}

TEST(ReportFields, FieldNameCleaning) {
    // Each pair is a field's text as written in the template and the name it is matched by; an
    // empty name means the text gives none.
    const std::pair<std::string, std::string> cases[] = {
        {"NA{\\b ME}", "NAME"},
        {cp1251("ИМЯ"), ""},
        {"a\\'e9 b", "a\\'e9 b"},
        {"x{y", "xy"},
        {"a{\\i b}c", "abc"},
        {"a b{c}d", "abd"},
        {"sub\\inner.ttf", "subinnerttf"},
        {"speed_2", "speed_2"},
    };
    for (const auto& [text, name] : cases)
        EXPECT_EQ(tvx::controls::rtf::field_name(text), name) << text;
}

struct data_line_case {
    const char* record;
    template_kind kind;
    int band;
    const char* key; // without its delimiters
    const char* value;
    const char* rest;
};

TEST(ReportData, DataLineFields) {
    const data_line_case cases[] = {
        {"|1:NAME:a|EOL:b", template_kind::rtf, 1, "NAME", "a{\\par}b", ""},
        {"|1:NAME:a|EOL:b|EOP:c", template_kind::text, 1, "NAME", "a\nb\fc", ""},
        {"|1:P:C:\\tmp {x}", template_kind::rtf, 1, "P", "C:\\'5Ctmp \\'7Bx\\'7D", ""},
        {"|1:P:C:\\tmp {x}", template_kind::text, 1, "P", "C:\\tmp {x}", ""},
        {"|1:A:x|2:B:y|1:C:z", template_kind::rtf, 1, "A", "x|2:B:y", "|1:C:z"},
        {"|0:T:|2 12:30", template_kind::text, 0, "T", "|2 12:30", ""},
        {"|3:A:x\x01y\vz", template_kind::rtf, 3, "A", "xyz", ""},
        {"|1", template_kind::rtf, 1, nullptr, "", ""},
        {"x1", template_kind::rtf, 1, nullptr, "", "x1"},
        {"|0:NAME", template_kind::rtf, 0, nullptr, "", "NAME"},
        {"|0::v", template_kind::rtf, 0, nullptr, "", ":v"},
        {"|a:N:v", template_kind::rtf, 0, nullptr, "", "|a:N:v"},
    };
    // ParseDataLine takes one field from the front of record and leaves the rest there.
    // "|1:A:x|2:B:y|1:C:z" yields key A with value "x|2:B:y", because a field ends only where the
    // next field of the same band starts.
    for (const data_line_case& c : cases) {
        prepared_template report;
        report.kind = c.kind;
        // The band limit is set the same way prepare_template sets it for each kind.
        report.band_limit = c.kind == template_kind::rtf ? 9 : 8;
        std::string_view record = c.record;
        // key starts as "old" and band as -1, so each case shows that both are always overwritten:
        // the key with "" when the record has no field.
        std::string key = "old", value;
        int band = -1;
        tvx::controls::rtf::ParseDataLine(record, key, value, band, report);
        EXPECT_EQ(band, c.band) << c.record;
        // A parsed key is wrapped in \v on both sides.
        EXPECT_EQ(key, c.key ? "\v" + std::string(c.key) + "\v" : "") << c.record;
        EXPECT_EQ(value, c.value) << c.record;
        EXPECT_EQ(record, c.rest) << c.record;
    }
}

TEST(ReportData, SkippedBandsAndHeaders) {
    // Each row: template (text), data records, report.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // A band with no section, or no closing marker, is skipped without a message.
        {"a#D1#r#D1#b", "|2:X:1\n|1:X:1\n", "arb"},
        {"a#D2#r", "|2:X:1\n", "ar"},
        // A free field uses only its first field; a band record fills the header it moves.
        {"#A# #B##D1#[#A#]#D1#", "|0:A:1|0:B:2\n|1:A:3\n", "1 [3]"},
        {"h#A##D1#[#A#]#D1#", "|1:A:x\n", "hx[x]"},
        // Once the template has moved past a band's section, that band's records are skipped.
        {"#D1#[#A#]#D1#m#B#", "|0:B:z\n|1:A:1\n", "mz"},
        // The header comes first also when the template has no band 1.
        {"head #D2#[#A#]#D2# tail", "|2:A:1\n|2:A:2\n", "head [1][2] tail"},
        // A lone marker character goes by itself.
        {"a#D1#b", "", "ab"},
    };
    // Each case runs the merge directly, without files; records are split at '\n', so every data
    // string must end with one.
    for (const auto& [tmpl, data, expected] : cases) {
        tvx::controls::rtf::field_environment env;
        std::string out;
        tvx::controls::rtf::report_merge merge(tvx::controls::rtf::prepare_template(tmpl, env),
                                               [&](std::string_view piece) {
                                                   out += piece;
                                                   return true;
                                               });
        std::string_view rest = data;
        for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
            merge.record(rest.substr(0, end));
        // finish is true here, since the sink never refuses a piece.
        EXPECT_TRUE(merge.finish());
        EXPECT_EQ(out, expected) << tmpl;
    }
}

TEST(ReportTemplate, MarkerChangeAndEmptyFields) {
    tvx::controls::rtf::field_environment env;
    // "##" stands for the marker itself: escaped in RTF, as it is in text; fields before the change keep "#".
    EXPECT_EQ(tvx::controls::rtf::prepare_template("{\\rtf1 ## #@$#$$ #x# $$}", env).text,
              "{\\rtf1 \\'23 \\'24 #x# \\'24}");
    EXPECT_EQ(tvx::controls::rtf::prepare_template("## #@$#$$ $EOP$", env).text, "# $ \f");
    // Text that replaced a field is not read for fields again.
    env.local_time = [](SYSTEMTIME& t) { t = SYSTEMTIME{}, t.wYear = 2024, t.wMonth = 1, t.wDay = 2; };
    // "#@.#" makes '.' the marker, so ".DATE." is a field; the '.' characters in the date it
    // writes are not read as markers again.
    EXPECT_EQ(tvx::controls::rtf::prepare_template("#@.#.DATE. x", env).text, "02.01.2024 x");
}

} // namespace
