/*
 * Checks the two list types the settings code builds on: TStringList, which holds texts either
 * sorted or in the order given, and TStringLists, which owns a row of such lists. Each test
 * changes a list and then compares its whole content, so a refused call must also be seen to
 * change nothing. Bad indexes share one error kind and message, which ExpectListError verifies
 * together with the index named in it.
 */
#include "CaughtError.h"
#include "UStringLists.h"

#include <climits>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Texts = std::vector<std::string>;

std::unique_ptr<TStringList> ListOf(const Texts& texts) {
    auto list = std::make_unique<TStringList>();
    for (const std::string& text : texts)
        list->Add(text);
    return list;
}

// The first text of every list, in container order: enough to see which list stands where.
Texts Heads(const TStringLists& lists) {
    Texts heads;
    for (std::int32_t i = 0; i < lists.Count(); ++i)
        heads.push_back(lists.Items(i)[0]);
    return heads;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper; the
// calling test goes on.
void ExpectListError(const std::optional<TError>& error, std::int32_t index) {
    ASSERT_TRUE(error.has_value()) << "no error for index " << index;
    EXPECT_STREQ(error->Kind().c_str(), ErrorKind::List);
    EXPECT_EQ(std::string(error->what()), "List index out of bounds (" + std::to_string(index) + ")");
}

TEST(TStringLists, InsertPlacesTheListAndHandsOutTheSameObject) {
    TStringLists lists;
    auto b = ListOf({"b"});
    // Taken before the move empties b, to show later that the container holds this very object and
    // not a copy.
    TStringList* bAddress = b.get();
    lists.Insert(0, std::move(b));
    lists.Insert(0, ListOf({"a"}));
    // Index 2 equals the count here, so "d" is appended; the next insert at 2 pushes it on and
    // puts "c" before it.
    lists.Insert(2, ListOf({"d"}));
    lists.Insert(2, ListOf({"c"}));
    EXPECT_EQ(Heads(lists), (Texts{"a", "b", "c", "d"}));
    EXPECT_EQ(&lists.Items(1), bAddress);

    lists.Replace(1, ListOf({"B"}));
    lists.Delete(0);
    EXPECT_EQ(Heads(lists), (Texts{"B", "c", "d"}));
    lists.Clear();
    EXPECT_EQ(lists.Count(), 0);
}

TEST(TStringLists, BadIndexIsAListErrorAndChangesNothing) {
    TStringLists lists;
    lists.Insert(0, ListOf({"a"}));
    lists.Insert(1, ListOf({"b"}));
    const Texts before{"a", "b"};

    // Inserting at the count is allowed, so with two lists the first bad index is 3. The calls in
    // the next loop need an existing list, so 2 is already bad there.
    for (std::int32_t index : {-1, 3, INT32_MIN, INT32_MAX}) {
        ExpectListError(CaughtError([&] { lists.Insert(index, ListOf({"x"})); }), index);
        EXPECT_EQ(Heads(lists), before);
    }
    for (std::int32_t index : {-1, 2, INT32_MIN, INT32_MAX}) {
        ExpectListError(CaughtError([&] { lists.Items(index); }), index);
        // Goes through the const form of Items, which must check the index as well.
        ExpectListError(CaughtError([&] { std::as_const(lists).Items(index); }), index);
        ExpectListError(CaughtError([&] { lists.Replace(index, ListOf({"x"})); }), index);
        ExpectListError(CaughtError([&] { lists.Delete(index); }), index);
        EXPECT_EQ(Heads(lists), before);
    }
}

TEST(TStringLists, RefusesAMissingList) {
    TStringLists lists;
    lists.Insert(0, ListOf({"a"}));
    EXPECT_TRUE(CaughtError([&] { lists.Insert(0, nullptr); }).has_value());
    // Index 0 exists, so the error can only come from the missing list.
    EXPECT_TRUE(CaughtError([&] { lists.Replace(0, nullptr); }).has_value());
    EXPECT_EQ(Heads(lists), (Texts{"a"}));
}

TEST(TStringList, SortedKeepsCaseInsensitiveOrderAndTheFirstSpelling) {
    TStringList list(true);
    for (const char* text : {"zeta", "Form_Main", "alpha", "\u00C4pfel", "beta"})
        list.Add(text);
    // "Äpfel" stands between "alpha" and "beta"; by plain byte order it would come after "zeta".
    EXPECT_EQ(list.Texts(), (Texts{"alpha", "\u00C4pfel", "beta", "Form_Main", "zeta"}));

    // An equal text in another letter case is found, not added.
    EXPECT_EQ(list.Add("FORM_MAIN"), 3);
    // Returns the index of the text already there, and letter case is ignored for Ä and ä too.
    EXPECT_EQ(list.Add("\u00E4PFEL"), 1);
    EXPECT_EQ(list.Texts(), (Texts{"alpha", "\u00C4pfel", "beta", "Form_Main", "zeta"}));

    // A new text reports where it went.
    EXPECT_EQ(list.Add("Gamma"), 4);
    EXPECT_EQ(list[4], "Gamma");
}

TEST(TStringList, FindReportsThePlaceOfAMissingText) {
    TStringList sorted(true);
    for (const char* text : {"b", "d"})
        sorted.Add(text);
    struct TCase {
        const char* Text;
        bool Found;
        std::int32_t Index;
    };
    // For a missing text the index is where it would have to go: "c" belongs between "b" and "d",
    // at 1, and "e" after both, at 2.
    const TCase cases[] = {{"a", false, 0}, {"B", true, 0}, {"c", false, 1}, {"D", true, 1}, {"e", false, 2}};
    for (const TCase& c : cases) {
        std::int32_t index = -7;
        EXPECT_EQ(sorted.Find(c.Text, index), c.Found) << c.Text;
        EXPECT_EQ(index, c.Index) << c.Text;
    }

    std::unique_ptr<TStringList> unsorted = ListOf({"d", "b"});
    std::int32_t index = -7;
    EXPECT_TRUE(unsorted->Find("B", index));
    EXPECT_EQ(index, 1);
    EXPECT_FALSE(unsorted->Find("c", index));
    // An unsorted list has no proper place for a missing text, so the index is the count, the end
    // of the list.
    EXPECT_EQ(index, 2);
}

TEST(TStringList, UnsortedKeepsOrderAndDuplicates) {
    // Step by step: b a b B, then b x a b B, then y x a b B, and deleting index 4 removes the "B".
    std::unique_ptr<TStringList> list = ListOf({"b", "a", "b", "B"});
    list->Insert(1, "x");
    list->Put(0, "y");
    list->Delete(4);
    EXPECT_EQ(list->Texts(), (Texts{"y", "x", "a", "b"}));
}

TEST(TStringList, SortedRefusesPlacingByIndex) {
    TStringList list(true);
    list.Add("a");
    // A place chosen by the caller could break the order that Find and Add rely on, so both calls
    // are refused.
    auto insert = CaughtError([&] { list.Insert(0, "b"); });
    auto put = CaughtError([&] { list.Put(0, "b"); });
    ASSERT_TRUE(insert.has_value());
    ASSERT_TRUE(put.has_value());
    EXPECT_STREQ(insert->what(), "Operation not allowed on sorted list");
    EXPECT_EQ(list.Texts(), (Texts{"a"}));
}

TEST(TStringList, BadIndexIsAListError) {
    std::unique_ptr<TStringList> list = ListOf({"a"});
    ExpectListError(CaughtError([&] { (*list)[1]; }), 1);
    ExpectListError(CaughtError([&] { (*list)[-1]; }), -1);
    // Index 1 would still append to this list of one text; 2 is the first that Insert refuses.
    ExpectListError(CaughtError([&] { list->Insert(2, "x"); }), 2);
    ExpectListError(CaughtError([&] { list->Put(1, "x"); }), 1);
    ExpectListError(CaughtError([&] { list->Delete(-1); }), -1);
    EXPECT_EQ(list->Texts(), (Texts{"a"}));
}

TEST(TStringList, IndexOfNameMatchesTheWholeNameWithoutRegardToCase) {
    std::unique_ptr<TStringList> list =
        ListOf({"Key=1", "orphan", "Key2=x", "K\u00C9Y=3", "=empty", "a b =4"});
    struct TCase {
        const char* Name;
        std::int32_t Index;
    };
    // The name is everything before "=", blanks included, so "a b " matches and "a b" does not.
    // "orphan" has no "=" and hence no name, while "=empty" has an empty one and is found by "".
    const TCase cases[] = {
        {"key", 0},     {"KEY", 0}, {"Key ", -1}, {"Ke", -1},  {"Key2", 2}, {"k\u00E9y", 3},
        {"orphan", -1}, {"", 4},    {"a b ", 5},  {"a b", -1}, {"1", -1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(list->IndexOfName(c.Name), c.Index) << '"' << c.Name << '"';
}

TEST(TStringList, IndexOfNameFollowsChangesToTheLines) {
    std::unique_ptr<TStringList> list = ListOf({"a=1", "b=2"});
    ASSERT_EQ(list->IndexOfName("a"), 0); // the names are now known to the list
    list->Put(0, "c=1");
    EXPECT_EQ(list->IndexOfName("a"), -1);
    EXPECT_EQ(list->IndexOfName("C"), 0);
    list->Insert(0, "d=0");
    // The lines are now d=0, c=1, b=2. Positions remembered from the first lookup would still say
    // 1, so inserting and deleting must shift or drop them.
    EXPECT_EQ(list->IndexOfName("b"), 2);
    list->Delete(0);
    EXPECT_EQ(list->IndexOfName("b"), 1);
    EXPECT_EQ(list->IndexOfName("d"), -1);
}

} // namespace
