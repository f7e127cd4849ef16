/*
 * Feeds INI text as bytes into a TINI store and compares what it writes back, which pins down both
 * the parser and the writer. Most checks go through RoundTrip, which loads into a new store and
 * saves it again; the others select a section first, since reading and writing entries act on the
 * selected one. Loading tidies comments, blanks, repeated sections and encodings, whereas writing
 * entries by hand keeps their text nearly as given. The last test ties both ways together: loading
 * a file must build the same store as replaying its entries one by one.
 */
#include "CaughtError.h"
#include "Text.h"
#include "UINI.h"

#include <climits>
#include <gtest/gtest.h>
#include <random>

namespace {

using namespace std::string_literals;
using Bytes = std::vector<std::uint8_t>;
using Texts = std::vector<std::string>;

Bytes BytesOf(std::string_view text) {
    return {text.begin(), text.end()};
}
std::string StringOf(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Joins lines with CR LF after each.
std::string CrLf(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines)
        text.append(line).append("\r\n");
    return text;
}

void Load(TINI& ini, std::string_view bytes) {
    ini.LoadFromBytes(BytesOf(bytes));
}

std::string Saved(const TINI& ini) {
    return StringOf(ini.SaveToBytes());
}

// Loads the text and writes it back.
std::string RoundTrip(std::string_view text) {
    TINI ini;
    Load(ini, text);
    return Saved(ini);
}

// Shared by several tests. It holds a comment line, a trailing comment, indented text, a line
// without "=", a line without a name, a section repeated in another letter case, and a nameless
// section whose entry gets lost.
const std::string HandEditedFile = CrLf({
    "; settings",
    "[Form_Main]",
    "Dlg_LoadVRAM.FileName=vram.bin   ; last one",
    "  Dlg_LoadVRAM.FilterIndex = 2",
    "orphan line",
    "=value without name",
    "[ zeta ]",
    "a=1",
    "[form_main]",
    "dlg_loadvram.filename=other.bin",
    "[]",
    "b=2",
});

TEST(TINI, HandEditedFileIsCleanedUpAsWrittenBack) {
    TINI ini;
    Load(ini, HandEditedFile);
    EXPECT_EQ(ini.SectionNames().Texts(), (Texts{"Form_Main", "zeta"}));
    // The later spelling takes the first line's place instead of going to the end. Outer blanks
    // are gone from the second line, but those around "=" stay.
    EXPECT_EQ(ini.SectionLines().Items(0).Texts(),
              (Texts{"dlg_loadvram.filename=other.bin", "Dlg_LoadVRAM.FilterIndex = 2"}));
    // The two empty strings stand for the two blank lines between sections; none follow the last
    // section.
    EXPECT_EQ(Saved(ini), CrLf({"[Form_Main]", "dlg_loadvram.filename=other.bin",
                                "Dlg_LoadVRAM.FilterIndex = 2", "", "", "[zeta]", "a=1"}));
}

TEST(TINI, LineEndsOfEveryKindReadAlike) {
    std::string crlf = HandEditedFile;
    std::string lf, cr;
    for (std::string_view line : SplitLines(crlf)) {
        lf.append(line).append("\n");
        cr.append(line).append("\r");
    }
    lf.pop_back(); // a last line without a line break counts too
    EXPECT_EQ(RoundTrip(lf), RoundTrip(crlf));
    EXPECT_EQ(RoundTrip(cr), RoundTrip(crlf));
}

TEST(TINI, EmptyStoreWritesNothing) {
    TINI ini;
    EXPECT_EQ(ini.SaveToBytes(), Bytes{});
    // "[empty]" gets no entry and so never becomes a section, and "x=1" falls under a header
    // without a name, so nothing is left to write.
    EXPECT_EQ(RoundTrip("; only a comment\r\n[empty]\r\n[]\r\nx=1\r\n"), "");
}

TEST(TINI, TextAfterNulIsIgnored) {
    // The s suffix keeps the NUL and what follows it in the string; as a plain literal the text
    // would already end there, and the test would prove nothing.
    EXPECT_EQ(RoundTrip("[s]\r\na=1\r\n\0b=2\r\n"s), CrLf({"[s]", "a=1"}));
}

TEST(TINI, FilesInAnyEncodingAreWrittenBackInUtf8WithoutAMark) {
    const std::string all = "[S\xC3\x84]\r\nk=\xE2\x82\xAC\xC4\x80\r\n"; // [SÄ] k=€Ā
    struct TCase {
        const char* Name;
        Bytes File;
        std::string Written;
    };
    // Without a mark the bytes themselves decide. In the last case C4 is followed by "]", which
    // cannot be UTF-8, so the file is read as Windows-1252, where C4 is Ä and 80 is €. In the
    // UTF-16 cases AC 20 and 20 AC are the same €, with the bytes in either order.
    const TCase cases[] = {
        {"UTF-8", BytesOf("\xEF\xBB\xBF[S\xC3\x84]\nk=\xE2\x82\xAC\xC4\x80"), all},
        {"UTF-8 without a mark", BytesOf("[S\xC3\x84]\nk=\xE2\x82\xAC\xC4\x80"), all},
        {"UTF-16LE",
         {0xFF, 0xFE, '[', 0, 'S', 0, 0xC4, 0, ']', 0, '\n', 0, 'k', 0, '=', 0, 0xAC, 0x20, 0x00, 0x01},
         all},
        {"UTF-16BE",
         {0xFE, 0xFF, 0, '[', 0, 'S', 0, 0xC4, 0, ']', 0, '\n', 0, 'k', 0, '=', 0x20, 0xAC, 0x01, 0x00},
         all},
        // An earlier version's file: Windows-1252, which has no Ā.
        {"Windows-1252", BytesOf("[S\xC4]\nk=\x80?"), "[S\xC3\x84]\r\nk=\xE2\x82\xAC?\r\n"},
    };
    for (const TCase& c : cases) {
        TINI ini;
        ini.LoadFromBytes(c.File);
        EXPECT_EQ(Saved(ini), c.Written) << c.Name;
        TINI again;
        // The output carries no mark, so this second load shows that it is recognised as UTF-8 and
        // not converted twice.
        again.LoadFromBytes(ini.SaveToBytes());
        EXPECT_EQ(Saved(again), c.Written) << c.Name;
    }
}

// Found by fuzzing when the file was written in Windows-1252: an invisible character it lacked was
// dropped, so "[pa <U+FEFF>]" came back as the section "pa". Such characters now stay as they are.
TEST(TINI, InvisibleCharactersAreKept) {
    // The same three bytes appear twice: at the start of the file they are a mark and vanish,
    // inside the header they are a character and stay. Only the blank before "]" is trimmed.
    EXPECT_EQ(RoundTrip("\xEF\xBB\xBF[pa \xEF\xBB\xBF ]\r\na\xE2\x80\x8B=0\r\n"),
              CrLf({"[pa \xEF\xBB\xBF]", "a\xE2\x80\x8B=0"}));
}

// Two rules explain most results here. A header only takes effect, and only lends its spelling,
// once an entry follows it. An empty value adds an entry when the name is new, but deletes the
// entry when the name is already there, without regard to case.
TEST(TINI, LinesAreTakenApartAtCommentsBlanksAndBrackets) {
    struct TCase {
        const char* Name;
        std::string File;
        std::string Written;
    };
    // Some results take a second look. "[s;x]" is cut to "[s", which is neither header nor entry,
    // so "k=1" has no section and is dropped. "[a]b=c]" ends with a bracket and is therefore a
    // header named "a]b=c". "[x=1" does not, so it is an entry named "[x". With "k=" twice, the
    // first adds the entry and the second deletes it, which leaves the bare header.
    const TCase cases[] = {
        {"BlanksAroundEqualsBelongToNameAndValue", "[s]\r\n\t k = v  \r\n", CrLf({"[s]", "k = v"})},
        {"ValueCutAtSemicolon", "[s]\r\nk=a ; b;c\r\n", CrLf({"[s]", "k=a"})},
        {"SemicolonInHeader", "[s;x]\r\nk=1\r\n", ""},
        {"HeaderWithBracketAndEquals", "[a]b=c]\r\nk=1\r\n", CrLf({"[a]b=c]", "k=1"})},
        {"BlanksInsideBrackets", "[ \t s t \x01]\r\nk=1\r\n", CrLf({"[s t]", "k=1"})},
        {"LoneBracketIsNoHeader", "[s]\r\n[\r\n]\r\nk=1\r\n", CrLf({"[s]", "k=1"})},
        {"UnclosedHeaderIsAnEntryLine", "[s]\r\n[x=1\r\n", CrLf({"[s]", "[x=1"})},
        {"EntriesBeforeTheFirstHeaderAreDropped", "k=1\r\n[s]\r\nj=2\r\n", CrLf({"[s]", "j=2"})},
        {"EmptyNameDropsItsEntries", "[s]\r\na=1\r\n[  ]\r\nb=2\r\n[s]\r\nc=3\r\n",
         CrLf({"[s]", "a=1", "c=3"})},
        {"HeaderWithoutEntriesMakesNoSection", "[a]\r\n[b]\r\nk=1\r\n", CrLf({"[b]", "k=1"})},
        {"EmptyValueIsAnEntry", "[s]\r\nk=\r\n", CrLf({"[s]", "k="})},
        {"SecondEmptyValueDeletes", "[s]\r\nk=1\r\nj=2\r\nK=\r\n", CrLf({"[s]", "j=2"})},
        {"DeletedEntryComesBackAtTheEnd", "[s]\r\nk=1\r\nj=2\r\nk=\r\nk=3\r\n", CrLf({"[s]", "j=2", "k=3"})},
        {"SectionLeftEmptyIsAHeaderAlone", "[s]\r\nk=\r\nk=\r\n", CrLf({"[s]"})},
        {"LaterLineReplacesInPlace", "[s]\r\nk=1\r\nj=2\r\nK=3\r\n", CrLf({"[s]", "K=3", "j=2"})},
        {"SectionNamedByFirstHeaderWithAnEntry", "[abc]\r\n[ABC]\r\nx=1\r\n[Abc]\r\ny=2\r\n",
         CrLf({"[ABC]", "x=1", "y=2"})},
        {"UmlautSectionsAreOne", "[\xC4pfel]\r\na=1\r\n[\xE4PFEL]\r\nb=2\r\n",
         CrLf({"[\xC3\x84pfel]", "a=1", "b=2"})},
        {"SectionsSortedWithoutRegardToCase", "[b]\r\nk=1\r\n[C]\r\nk=1\r\n[a]\r\nk=1\r\n",
         CrLf({"[a]", "k=1", "", "", "[b]", "k=1", "", "", "[C]", "k=1"})},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RoundTrip(c.File), c.Written) << c.Name;
}

TEST(TINI, ReadEntryMatchesTheNameExactly) {
    TINI ini;
    Load(ini, CrLf({"[s]", "Key=1", "Prefix.Long=2", "Blank =3", "Empty="}));
    // Sections are found without regard to letter case, so "S" selects "[s]"; the entry names
    // below must match exactly.
    ini.SelectSection("S");
    struct TCase {
        const char* Key;
        bool Found;
        const char* Value;
    };
    // "Blank =3" has the name "Blank " with its blank, so "Blank" misses it. "Empty" is found
    // although its value is empty, so only the result tells it from a missing entry.
    const TCase cases[] = {
        {"Key", true, "1"},    {"key", false, ""},    {"Ke", false, ""},
        {"Key1", false, ""},   {"Prefix", false, ""}, {"Blank", false, ""},
        {"Blank ", true, "3"}, {"Empty", true, ""},   {"Prefix.Long", true, "2"},
    };
    for (const TCase& c : cases) {
        // A miss must clear this text, unlike ReadEntryInt, which leaves its argument alone when
        // there is no entry.
        std::string value = "unchanged";
        EXPECT_EQ(ini.ReadEntry(c.Key, value), c.Found) << c.Key;
        EXPECT_EQ(value, c.Value) << c.Key;
    }
}

TEST(TINI, ReadingNeedsASelectedSectionThatExists) {
    TINI ini;
    Load(ini, CrLf({"[s]", "k=1"}));
    std::string value = "unchanged";
    EXPECT_FALSE(ini.ReadEntry("k", value)) << "loading leaves no section selected";
    EXPECT_EQ(value, "");
    ini.SelectSection("t");
    EXPECT_FALSE(ini.ReadEntry("k", value));
    ini.SelectSection("s");
    EXPECT_TRUE(ini.ReadEntry("k", value));
    Load(ini, CrLf({"[s]", "k=2"}));
    EXPECT_FALSE(ini.ReadEntry("k", value)) << "loading again deselects";
}

TEST(TINI, WriteEntryReplacesDeletesOrAppends) {
    TINI ini;
    ini.SelectSection("Form_Main");
    ini.WriteEntry("a", "1");
    ini.WriteEntry("b", "2");
    ini.WriteEntry("c", "");  // appended, ends with "="
    ini.WriteEntry("A", "3"); // replaces in place with the key's letter case
    ini.WriteEntry("b", "");  // deletes
    ini.WriteEntry("d", "4");
    // "A=3" stands first because it took over the place of "a=1"; "b" is gone, and "c=" stays as
    // an entry with an empty value.
    EXPECT_EQ(Saved(ini), CrLf({"[Form_Main]", "A=3", "c=", "d=4"}));

    std::string value;
    ini.WriteEntry("a", "");
    // "c" is already stored with an empty value, so writing an empty value once more deletes it
    // rather than adding it.
    ini.WriteEntry("c", "");
    ini.WriteEntry("d", "");
    EXPECT_EQ(Saved(ini), CrLf({"[Form_Main]"})) << "a section keeps its header when emptied";
    EXPECT_EQ(RoundTrip(Saved(ini)), "") << "and is gone after the next load";
}

TEST(TINI, WritingToAnotherSpellingOfASectionUsesThatSection) {
    TINI ini;
    ini.SelectSection("Form_Main");
    ini.WriteEntry("a", "1");
    ini.SelectSection("FORM_MAIN");
    ini.WriteEntry("b", "2");
    ini.SelectSection("zeta");
    std::string value;
    EXPECT_FALSE(ini.ReadEntry("a", value));
    // Creates "zeta" without any entry, which is why the saved text ends with a bare "[zeta]".
    ini.EnsureSection();
    ini.SelectSection("Alpha");
    ini.WriteEntry("k", "v");
    // "Alpha" was written last but comes first, as sections are kept sorted. "b=2" joined
    // "[Form_Main]", which keeps its first spelling.
    EXPECT_EQ(Saved(ini), CrLf({"[Alpha]", "k=v", "", "", "[Form_Main]", "a=1", "b=2", "", "", "[zeta]"}));
}

TEST(TINI, ValuesWithSemicolonsOrOuterBlanksComeBackChanged) {
    TINI ini;
    ini.SelectSection("s");
    ini.WriteEntry("semicolon", "a ;b");
    ini.WriteEntry("blanks", "  x  ");
    ini.WriteEntry("name ", "1");
    EXPECT_EQ(Saved(ini), CrLf({"[s]", "semicolon=a ;b", "blanks=  x  ", "name =1"}));
    // Saving writes the values as they are; the next load cuts at the semicolon and trims the end
    // of the line. Blanks right after or before "=" are inside the line and survive, as in
    // "blanks=  x" and "name =1".
    EXPECT_EQ(RoundTrip(Saved(ini)), CrLf({"[s]", "semicolon=a", "blanks=  x", "name =1"}));
}

// A folder or file name may hold a line break on Linux; it must not break the file apart.
TEST(TINI, LineBreaksInsideAnEntryCannotSplitTheFile) {
    TINI ini;
    ini.SelectSection("Form_Main");
    // If written raw, this value would start a section "Other" and, at the NUL, hide the rest of
    // the file from the loader.
    ini.WriteEntry("Dlg.FileName", "a\n[Other]\r\nb=1\0c"s);
    ini.WriteEntry("Dlg.InitialDir", "/home");
    TINI reloaded;
    reloaded.LoadFromBytes(ini.SaveToBytes());
    EXPECT_EQ(reloaded.SectionNames().Texts(), (Texts{"Form_Main"}));
    reloaded.SelectSection("Form_Main");
    std::string value;
    EXPECT_TRUE(reloaded.ReadEntry("Dlg.FileName", value));
    // One "?" for each unwanted character: LF gives one, CR LF two, NUL one.
    EXPECT_EQ(value, "a?[Other]??b=1?c");
    EXPECT_TRUE(reloaded.ReadEntry("Dlg.InitialDir", value));
    EXPECT_EQ(value, "/home");
}

TEST(TINI, ReadEntryIntAcceptsDecimalAndHexadecimal) {
    struct TCase {
        const char* Text;
        std::int32_t Value;
    };
    // Accepted are leading spaces, one optional sign, an optional "$", "x" or "0x" in either
    // letter case, then digits. The sign counts before the range is checked: "-$80000000" is
    // INT32_MIN, although 80000000 hexadecimal alone is too large. Leading zeros do not count
    // towards a length limit.
    const TCase cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42", 42},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"$1F", 31},
        {"$1f", 31},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0X10", 16},
        {"-$10", -16},
        {"+0x0", 0},
        {" -x8", -8},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"$7FFFFFFF", INT32_MAX},
        {"-$80000000", INT32_MIN},
        {"00000000000000000001", 1},
    };
    for (const TCase& c : cases) {
        TINI ini;
        ini.SelectSection("s");
        ini.WriteEntry("n", c.Text);
        std::int32_t value = 12345;
        auto error = CaughtError([&] { EXPECT_TRUE(ini.ReadEntryInt("n", value)); });
        EXPECT_FALSE(error.has_value()) << c.Text << ": " << (error ? error->what() : "");
        EXPECT_EQ(value, c.Value) << c.Text;
    }
}

TEST(TINI, ReadEntryIntRefusesEverythingElseAndKeepsTheValue) {
    // Blanks are only allowed in front, and only as spaces: "1 " and a leading tab are refused.
    // Hexadecimal values do not wrap round, so "$FFFFFFFF" is an error and not -1. The empty text
    // is stored as "n=", which is an entry that exists and therefore fails to convert.
    const char* texts[] = {
        "",
        " ",
        "+",
        "-",
        "$",
        "0x",
        "x",
        "1 ",
        "\t5",
        "- 5",
        "+-5",
        "5.0",
        "1e3",
        "0x-5",
        "12x",
        "$G",
        "0xg",
        "two",
        "\xC2\xB2",
        "2147483648",
        "-2147483649",
        "$80000000",
        "$FFFFFFFF",
        "-$80000001",
        "99999999999999999999999",
        "0$1",
        "$$1",
    };
    for (const char* text : texts) {
        TINI ini;
        ini.SelectSection("s");
        ini.WriteEntry("n", text);
        // A value no case could produce, so a partial result written before the error would be
        // noticed.
        std::int32_t value = 12345;
        auto error = CaughtError([&] { ini.ReadEntryInt("n", value); });
        ASSERT_TRUE(error.has_value()) << '"' << text << '"';
        EXPECT_STREQ(error->Kind().c_str(), ErrorKind::Convert);
        EXPECT_EQ(std::string(error->what()), "''" + std::string(text) + "'' is not a valid integer value");
        EXPECT_EQ(value, 12345) << text;
    }
}

// No entry at all is no error, in contrast to an entry with an empty value.
TEST(TINI, ReadEntryIntOfAMissingEntryKeepsTheValue) {
    TINI ini;
    ini.SelectSection("s");
    std::int32_t value = 12345;
    EXPECT_FALSE(ini.ReadEntryInt("n", value));
    EXPECT_EQ(value, 12345);
}

TEST(TINI, WriteEntryIntWritesPlainDecimal) {
    TINI ini;
    ini.SelectSection("s");
    // The same name is written each time, so every value after the first replaces the one before.
    // INT32_MIN is included because its positive counterpart does not fit the type.
    for (std::int32_t value : {0, 9, -1, INT32_MIN, INT32_MAX}) {
        ini.WriteEntryInt("n", value);
        std::string text;
        ASSERT_TRUE(ini.ReadEntry("n", text));
        EXPECT_EQ(text, std::to_string(value));
        std::int32_t back = 0;
        EXPECT_TRUE(ini.ReadEntryInt("n", back));
        EXPECT_EQ(back, value);
    }
}

// What the loader builds must be what selecting sections and writing the entries one by one builds.
std::string LoadedByReplay(std::string_view file) {
    TINI ini;
    LoadByWritingEntries(ini, BytesOf(file));
    return Saved(ini);
}

TEST(TINI, LoadingBuildsWhatWritingEntryByEntryBuilds) {
    // A fixed seed builds the same file on every run, so a failure can be repeated.
    std::mt19937 random(20240607);
    // Most headers come in two spellings of one section, so entries keep returning to sections
    // built earlier. The lone C4 and E4 bytes are not valid UTF-8, which makes the file
    // Windows-1252.
    const char* sections[] = {"[Form_Main]", "[FORM_MAIN]", "[zeta]", "[ Zeta ]",
                              "[]",          "[\xC4]",      "[\xE4]", "[a]"};
    const char* names[] = {"k", "K", "key", "Key", "k\xE9", "K\xC9", "x y", "x y "};
    // The empty value is listed twice to make a third of the entries add an empty one or delete an
    // existing one.
    const char* values[] = {"", "", "1", "two", " spaced", "a;b"};
    std::string file;
    for (int i = 0; i < 3000; ++i) {
        if (random() % 10 == 0) {
            file += sections[random() % std::size(sections)];
        } else {
            file += names[random() % std::size(names)];
            // Just 40 numbers for thousands of lines make names repeat often, so that replacing,
            // deleting and adding again all occur.
            file += std::to_string(random() % 40);
            file += "=";
            file += values[random() % std::size(values)];
        }
        file += "\r\n";
    }
    EXPECT_EQ(RoundTrip(file), LoadedByReplay(file));
    EXPECT_EQ(RoundTrip(HandEditedFile), LoadedByReplay(HandEditedFile));
}

} // namespace
