// The shell's widget-free logic: settings formats, placement correction,
// host commands, help topics and files, and the locale font table.
#include "help_document.h"
#include "help_topic.h"
#include "host_commands.h"
#include "host_utility.h"
#include "locale_font.h"
#include "lom_settings.h"
#include "placement.h"
#include "test_env.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <tuple>

namespace fs = std::filesystem;
using namespace rav::shell;

TEST(ShellSettingsTest, NumbersAreWrittenWithASignPositionAndReadBack)
{
    EXPECT_EQ(FormatSignedNumber(44), " 44");
    EXPECT_EQ(FormatSignedNumber(0), " 0");
    EXPECT_EQ(FormatSignedNumber(-3), "-3");

    EXPECT_EQ(ParseWholeNumber(" 44"), 44);
    EXPECT_EQ(ParseWholeNumber("44,6"), 45); // the comma is a decimal point
    EXPECT_EQ(ParseWholeNumber("2,5"), 2); // halves go to even
    EXPECT_EQ(ParseWholeNumber("3,5"), 4);
    EXPECT_EQ(ParseWholeNumber("tab"), 0);
    EXPECT_EQ(ParseWholeNumber(""), 0);
    EXPECT_EQ(ParseWholeNumber("-1"), -1);
}

// The round trip of the POSTLOM settings runs through the shell window's start and shut-down.
TEST(ShellSettingsTest, DefaultsAndTheSuiteLibraryFolder)
{
    rav::HostUtility& host = rav::HostUtility::instance();
    fs::remove(host.settingsFile());
    ShellState state;
    IniLoMR(state, host);
    EXPECT_EQ(state.FieldSort, "0");
    EXPECT_EQ(state.FieldSep, 44);
    ReadSuiteDirs(state, host);
    EXPECT_EQ(state.LibDir, "/Dodiv 2000/LIB");
    host.WriteSetting("Zarov2U", "LibDir", "/opt/dodiv/lib");
    ReadSuiteDirs(state, host);
    EXPECT_EQ(state.LibDir, "/opt/dodiv/lib");
    fs::remove(host.settingsFile());
}

// A server EID's name is kept in the settings, its password never: neither
// "user:secret@" nor a "password=" parameter reaches the file.
TEST(ShellSettingsTest, AServerEidIsKeptWithoutItsPassword)
{
    rav::HostUtility& host = rav::HostUtility::instance();
    const std::vector<std::pair<std::string, std::string>> cases {
        { "postgresql://ann:s3cret@db.local:5433/parts?table=Device",
            "postgresql://ann@db.local:5433/parts?table=Device" },
        { "postgresql://ann@db.local/parts?password=s3cret&table=Device&sslmode=require",
            "postgresql://ann@db.local/parts?table=Device&sslmode=require" },
        { "postgres://:s3cret@/parts?Password=s3cret", "postgres://@/parts" },
        { "/home/ann/parts:s3cret@x.eid", "/home/ann/parts:s3cret@x.eid" }, // a file name stays whole
    };
    for (const auto& [name, kept] : cases) {
        SCOPED_TRACE(name);
        fs::remove(host.settingsFile());
        ShellState state;
        state.DBaseName = name;
        IniLomW(state, host);
        ShellState back;
        IniLoMR(back, host);
        EXPECT_EQ(back.DBaseName, kept);
    }
    fs::remove(host.settingsFile());
}

TEST(ShellSettingsTest, TempDirIsCreatedOnceUnderTheCacheFolder)
{
    ShellState state;
    EnsureTempDir(state, rav::HostUtility::instance());
    const fs::path expected = fs::path(std::getenv("XDG_CACHE_HOME")) / "Ravederi" / "Temp";
    EXPECT_EQ(fs::path(state.TempDir), expected);
    ASSERT_TRUE(fs::is_directory(expected));

    rav::test::writeFile(expected / "keep.tmp", "x");
    EnsureTempDir(state, rav::HostUtility::instance());
    EXPECT_TRUE(fs::exists(expected / "keep.tmp")); // an existing folder is left alone
    fs::remove_all(expected);
}

TEST(PlacementTest, PositionsAreCorrectedAgainstTheWorkArea)
{
    const long workWidth = 15360; // 1024 px at 15 twips per pixel
    const long workHeight = 11520; // 768 px
    StoredPlacement stored { "1000", "2000", "3000", "4000" };
    CorrectedPlacement c = CorrectPlacement(stored, workWidth, workHeight, 111, 222);
    EXPECT_TRUE(c.usable);
    EXPECT_EQ(std::tie(c.placement.top, c.placement.left, c.placement.height, c.placement.width),
        std::make_tuple(1000L, 2000L, 3000L, 4000L));

    // The top may leave exactly a fortieth of the work height visible.
    stored.top = std::to_string(workHeight - workHeight / 40);
    EXPECT_TRUE(CorrectPlacement(stored, workWidth, workHeight, 111, 222).usable);
    stored.top = std::to_string(workHeight - workHeight / 40 + 1);
    c = CorrectPlacement(stored, workWidth, workHeight, 111, 222);
    EXPECT_FALSE(c.usable);
    EXPECT_EQ(c.placement.top, 0);
    EXPECT_EQ(c.placement.left, 2000);

    stored = StoredPlacement { "100", std::to_string(workWidth - workWidth / 40 + 1), "0", "-1" };
    c = CorrectPlacement(stored, workWidth, workHeight, 111, 222);
    EXPECT_FALSE(c.usable);
    EXPECT_EQ(c.placement.left, 0);
    EXPECT_EQ(c.placement.height, 222); // height 0: the current one
    EXPECT_EQ(c.placement.width, 111);

    c = CorrectPlacement(StoredPlacement {}, workWidth, workHeight, 111, 222); // nothing stored
    EXPECT_FALSE(c.usable);
    EXPECT_EQ(c.placement.top, 0);
    EXPECT_EQ(c.placement.left, 0);
}

TEST(PlacementTest, TheStoreKeepsWholeTwipsPerWindow)
{
    StorePlacement("frmRecEdit", FormPlacement { 120, 240, 6000, 4800 });
    const StoredPlacement stored = ReadStoredPlacement("frmRecEdit");
    EXPECT_EQ(std::tie(stored.top, stored.left, stored.width, stored.height),
        std::make_tuple("120", "240", "6000", "4800"));
    EXPECT_EQ(ReadStoredPlacement("frmToolBox").top, "-1");
    const std::string file = rav::test::readFile(PlacementStoreFile());
    EXPECT_NE(file.find("[RAVEDERI]"), std::string::npos);
    EXPECT_NE(file.find("frmRecEdit_TOP=120"), std::string::npos);
}

TEST(PlacementTest, EachScreenSizeKeepsItsOwnPlacement)
{
    const std::string small = ScreenSizeKey(1280, 1000);
    const std::string large = ScreenSizeKey(2560, 1400);
    StorePlacement("frmToolBox", FormPlacement { 100, 200, 3000, 4000 }, small);
    StorePlacement("frmToolBox", FormPlacement { 900, 800, 3000, 4000 }, large);
    EXPECT_EQ(ReadStoredPlacement("frmToolBox", small).top, "100");
    EXPECT_EQ(ReadStoredPlacement("frmToolBox", large).top, "900");
    // A screen never seen takes the last placement stored anywhere.
    EXPECT_EQ(ReadStoredPlacement("frmToolBox", ScreenSizeKey(800, 600)).left, "800");
}

TEST(PlacementTest, AWindowIsFittedWhollyIntoTheWorkArea)
{
    // Work area 0,0 - 19200 x 15000 twips (1280 x 1000 px at 15); a frame of
    // 0 x 450 twips (a 30 px title bar).
    struct Case {
        const char* name;
        FormPlacement in, out;
    } const cases[] = {
        { "inside stays", { 1000, 2000, 6000, 4000 }, { 1000, 2000, 6000, 4000 } },
        { "taller than the screen", { 0, 0, 8000, 16500 }, { 0, 0, 8000, 14550 } },
        { "hanging off the bottom right", { 12000, 15000, 6000, 4000 }, { 10550, 13200, 6000, 4000 } },
        { "wider than the screen", { 0, 500, 25000, 3000 }, { 0, 0, 19200, 3000 } },
    };
    for (const Case& c : cases) {
        const FormPlacement f = FitToWorkArea(c.in, 0, 0, 19200, 15000, 0, 450);
        EXPECT_EQ(std::tie(f.top, f.left, f.width, f.height),
            std::tie(c.out.top, c.out.left, c.out.width, c.out.height))
            << c.name;
    }
}

TEST(HostCommandTest, TargetsAndCodesAreMatchedExactly)
{
    for (const auto& [text, code] : { std::pair { "RAVEDERI,UP", HostCode::Update }, { "All,MN", HostCode::Minimise },
             { "All,MX", HostCode::Maximise }, { "RAVEDERI,DF", HostCode::Default }, { "RAVEDERI,EX,extra", HostCode::Exit } })
        EXPECT_EQ(ParseHostCommand(text).code, code) << text;

    for (const char* ignored :
        { "ravederi,EX", "ALL,EX", "Other,EX", "RAVEDERI,ex", "RAVEDERI,", " RAVEDERI,EX", "" }) {
        const ParsedCommand parsed = ParseHostCommand(ignored);
        EXPECT_FALSE(parsed.code.has_value()) << ignored;
        EXPECT_EQ(parsed.error, CommandError::None) << ignored;
    }
    EXPECT_EQ(ParseHostCommand("RAVEDERI").error, CommandError::SubscriptOutOfRange);
    EXPECT_EQ(ParseHostCommand("All").error, CommandError::SubscriptOutOfRange);
    EXPECT_EQ(ParseHostCommand("Other").error, CommandError::None);
}

TEST(HostCommandTest, ShellRequestsKeepTheirCommandLine)
{
    EXPECT_EQ(ShellRequestText(1, "notepad a,b.txt"), "SHELL,1,notepad a,b.txt");
    const auto request = ParseShellRequest("SHELL,1,notepad a,b.txt");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->style, 1);
    EXPECT_EQ(request->commandLine, "notepad a,b.txt");
    EXPECT_FALSE(ParseShellRequest("SHUTDOWN"));
    EXPECT_FALSE(ParseShellRequest("SHELL,x,ls"));
    EXPECT_FALSE(ParseShellRequest("SHELL,1"));
}

TEST(HelpTopicTest, NumbersMapToTopics)
{
    EXPECT_EQ(HelpTopicNumber(0, 0, 0, 0), 0);
    EXPECT_EQ(HelpTopicNumber(1, 0, 0, 0), 1);
    EXPECT_EQ(HelpTopicNumber(1, 1, 0, 0), 2);
    EXPECT_EQ(HelpTopicNumber(1, 1, 1, 0), 3);
    EXPECT_EQ(HelpTopicNumber(1, 1, 1, 1), 4);
    EXPECT_EQ(HelpTopicNumber(2, 1, 1, 1), 13305);
    EXPECT_EQ(HelpTopicNumber(1, 0, 3, 0), 0); // a tool without its sub-menu
    EXPECT_EQ(HelpTopicNumber(0, 2, 0, 0), 0);
    EXPECT_EQ(HelpTopicNumber(1, 1, 0, 5), 0);
    EXPECT_EQ(HelpTopicNumber(11, 100, 11, 11), 10 * 13301 + 4 + 99 * 133 + 10 * 12 + 10);
    EXPECT_FALSE(HelpTopicNumber(200000, 0, 0, 0).has_value()); // 32-bit overflow
}

TEST(HelpTopicTest, LimitMessagesJoinWithBlanks)
{
    EXPECT_EQ(HelpLimitMessage(11, 100, 11, 11), "");
    EXPECT_EQ(HelpLimitMessage(12, 101, 0, 0), "Menu No: exceeds 11 SubMenu No. exceeds 100");
    EXPECT_EQ(HelpLimitMessage(1, 101, 0, 0), " SubMenu No. exceeds 100");
    EXPECT_EQ(HelpLimitMessage(1, 1, 12, 12), " Tool No: exceeds 11 SubTool No: exceeds 11");
    EXPECT_EQ(HelpLimitMessage(12, 0, 0, 0), "Menu No: exceeds 11");
}

TEST(HelpDocumentTest, TopicsParseAndRender)
{
    const rav::help::HelpDocument doc = rav::help::ParseHelpDocument(
        "# comment\n@topic 0 Contents\nFirst line\ncontinues.\r\n\n== Part <A>\n- one [[13302|wizard]]\n- "
        "two\n"
        "@topic 13302 Wizard\nText & more\n@topic 13302 Again\nstray\n@topic x Bad\n");
    ASSERT_EQ(doc.topics.size(), 2u);
    EXPECT_EQ(doc.topics.at(13302).title, "Wizard");
    ASSERT_EQ(doc.errors.size(), 3u); // duplicate topic, its stray line, bad number
    EXPECT_NE(doc.errors[0].find("line 11"), std::string::npos);

    const std::string html = rav::help::RenderTopicHtml(doc, 0);
    EXPECT_NE(html.find("<h2>Contents</h2>"), std::string::npos);
    EXPECT_NE(html.find("<p>First line continues.</p>"), std::string::npos);
    EXPECT_NE(html.find("<h3>Part &lt;A&gt;</h3>"), std::string::npos);
    EXPECT_NE(html.find("<li>one <a href=\"topic:13302\">wizard</a></li>"), std::string::npos);
    EXPECT_NE(rav::help::RenderTopicHtml(doc, 13302).find("Text &amp; more"), std::string::npos);
    EXPECT_NE(rav::help::RenderTopicHtml(doc, 77).find("no topic 77"), std::string::npos);
}

TEST(HelpDocumentTest, TheShippedHelpFilesCoverEveryWindowInEachLanguage)
{
    const std::string english = RAV_HELP_FILE;
    const std::string german = LocalisedHelpFile(english, "de");
    ASSERT_NE(german, english) << "no German help beside " << english;
    EXPECT_EQ(LocalisedHelpFile(english, "en"), english);
    EXPECT_EQ(LocalisedHelpFile(english, "fr"), english); // no French help: English
    EXPECT_EQ(LocalisedHelpFile("/a.b/Help", "de", [](const std::string&) { return true; }), "/a.b/Help.de");

    const rav::help::HelpDocument en = rav::help::LoadHelpDocument(english);
    const rav::help::HelpDocument de = rav::help::LoadHelpDocument(german);
    for (const rav::help::HelpDocument* doc : { &en, &de }) {
        EXPECT_TRUE(doc->errors.empty()) << doc->errors.front();
        // The top topics of the main window and the modules, and the pages
        // their windows ask for by (menu, sub-menu).
        const std::pair<long, long> places[] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 }, { 2, 0 },
            { 2, 1 }, { 2, 2 }, { 2, 3 }, { 2, 4 }, { 2, 5 }, { 2, 6 }, { 3, 0 }, { 3, 1 }, { 3, 2 },
            { 4, 0 }, { 4, 1 }, { 4, 2 }, { 4, 3 }, { 4, 4 }, { 4, 5 } };
        for (const auto& [m, s] : places) {
            const auto topic = HelpTopicNumber(m, s, 0, 0);
            ASSERT_TRUE(topic);
            ASSERT_TRUE(doc->topics.count(*topic))
                << "menu " << m << " sub-menu " << s << " topic " << *topic;
            EXPECT_GE(doc->topics.at(*topic).lines.size(), 2u);
        }
    }
    // The same topics, each translated with as many paragraphs and items
    // and links to the same topics.
    ASSERT_EQ(en.topics.size(), de.topics.size());
    const std::regex link(R"(\[\[(\d+)\|)");
    auto links = [&](const rav::help::HelpTopic& topic) {
        std::vector<std::string> found;
        for (const std::string& line : topic.lines)
            for (auto it = std::sregex_iterator(line.begin(), line.end(), link); it != std::sregex_iterator();
                 ++it)
                found.push_back((*it)[1]);
        return found;
    };
    for (const auto& [number, topic] : en.topics) {
        ASSERT_TRUE(de.topics.count(number)) << "German help lacks topic " << number;
        const rav::help::HelpTopic& other = de.topics.at(number);
        EXPECT_NE(topic.title, other.title) << number;
        EXPECT_EQ(topic.lines.size(), other.lines.size()) << number;
        EXPECT_EQ(links(topic), links(other)) << number;
    }
}

TEST(HelpDocumentTest, PositionWindowMacroMapsToTheScreen)
{
    rav::help::HelpWindowPosition position;
    ASSERT_TRUE(rav::help::ParsePositionWindow(kHelpWindowMacro, position));
    EXPECT_EQ(position.name, "main");
    const rav::help::PixelRect r = rav::help::MapHelpPosition(position, { 0, 0, 1024, 768 });
    EXPECT_EQ(std::tie(r.x, r.y, r.width, r.height), std::make_tuple(600, 112, 400, 600));
    // A window that would stick out is kept on the screen.
    position.x = 1000;
    EXPECT_EQ(rav::help::MapHelpPosition(position, { 10, 0, 1024, 768 }).x, 10 + 1024 - 400);
    EXPECT_FALSE(rav::help::ParsePositionWindow("CloseWindow(\"main\")", position));
    EXPECT_FALSE(rav::help::ParsePositionWindow("PositionWindow(1, 2, 3)", position));
}

TEST(LocaleFontTest, LocaleNamesGiveIdentifiersAndCharsets)
{
    EXPECT_EQ(LcidFromLocaleName("ja_JP.UTF-8"), 0x0411u);
    EXPECT_EQ(LcidFromLocaleName("zh_TW"), 0x0404u);
    EXPECT_EQ(LcidFromLocaleName("de_DE.UTF-8@euro"), 0x0407u);
    EXPECT_EQ(LcidFromLocaleName("de_AT"), 0x0C07u);
    EXPECT_EQ(LcidFromLocaleName("C.UTF-8"), 0x0409u);
    EXPECT_EQ(LcidFromLocaleName("xx_YY"), 0x0409u);

    EXPECT_EQ(CharsetForLcid(0x0409), 0);
    EXPECT_EQ(CharsetForLcid(0x0411), 128);
    EXPECT_EQ(CharsetForLcid(0x0419), 204);
    EXPECT_EQ(CharsetForLcid(0x0415), 238);
    EXPECT_EQ(CharsetForLcid(0x0439), 0); // Hindi has no 8-bit code page
}

TEST(LocaleFontTest, TheTableChoosesFacesSizesAndCharsets)
{
    const std::string msGothic
        = "\xEF\xBC\xAD\xEF\xBC\xB3 \xEF\xBC\xB0\xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
    const std::string simSun = "\xE5\xAE\x8B\xE4\xBD\x93";
    std::vector<std::string> asked;
    auto choose = [&](unsigned lcid, int charset, std::vector<std::string> faces) {
        asked.clear();
        return ChooseLocaleFont(
            lcid, charset,
            [&asked, faces](std::string& face) {
                asked.push_back(face);
                return std::find(faces.begin(), faces.end(), face) != faces.end();
            },
            [](FontScript script) {
                return script == FontScript::Western ? std::string("General Sans") : std::string("CJK Fallback");
            });
    };
    struct Case {
        unsigned lcid;
        int charset;
        std::vector<std::string> installed;
        std::string face;
        int size, expectedCharset;
    };
    const Case cases[] = {
        { 0x0411, 0, { msGothic }, msGothic, 9, 128 }, // the table face when installed
        { 0x0411, 0, {}, "CJK Fallback", 9, 128 }, // a face for the script otherwise
        { 0x0404, 0, {}, "CJK Fallback", 9, 136 },
        { 0x0804, 0, { simSun }, simSun, 9, 134 },
        { 0x0C04, 0, {}, "CJK Fallback", 9, 136 }, // Hong Kong: traditional
        { 0x1004, 0, {}, "CJK Fallback", 9, 134 }, // Singapore: simplified
        { 0x0812, 0, {}, "CJK Fallback", 9, 129 }, // another Korean sub-language
        { 0x0409, 0, { "MS Sans Serif", "Arial" }, "MS Sans Serif", 8, 0 },
        { 0x0407, 0, {}, "General Sans", 8, 0 },
        { 0x8409, 0, {}, "General Sans", 8, 0 }, // above 32767: primary language 9, western
        { 0x0409, 238, { "System" }, "System", 8, 238 }, // western keeps the user's charset
    };
    for (const Case& c : cases) {
        const FontChoice got = choose(c.lcid, c.charset, c.installed);
        EXPECT_EQ(got.FontFace, c.face) << std::hex << c.lcid;
        EXPECT_EQ(got.Charset, c.expectedCharset) << std::hex << c.lcid;
        EXPECT_EQ(got.FontSize, c.size) << std::hex << c.lcid;
    }
    // Western faces are tried in their order, the last case above needed all three.
    EXPECT_EQ(asked, (std::vector<std::string> { "MS Sans Serif", "Arial", "System" }));
    EXPECT_EQ(choose(0x0404, 0, {}).script, FontScript::TraditionalChinese);
}
