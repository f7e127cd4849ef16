#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// An ordered list of texts, indexed from 0.
//
// A sorted list keeps its texts in ascending order of the case-insensitive, locale-aware comparison
// (CompareText in Text.h) and holds no two texts that compare equal: Add then reports the index of the
// text it already holds. The settings sections and the command-line switches both rely on this one
// ordering, so that a name found by a lookup is the name the list sorted.
//
// A bad index throws TError (kind ErrorKind::List) "List index out of bounds (%d)" and changes nothing.
class TStringList {
  public:
    explicit TStringList(bool sorted = false) : Sorted_(sorted) {}

    bool Sorted() const { return Sorted_; }
    std::int32_t Count() const { return static_cast<std::int32_t>(Items_.size()); }
    const std::string& operator[](std::int32_t index) const;
    std::vector<std::string> Texts() const;

    // Sorted: inserts text at its place, or finds the equal text already held; returns that index.
    // Unsorted: appends.
    std::int32_t Add(std::string text);

    // Whether a text equal to text (without regard to case) is held. index receives its position;
    // when there is none, the position at which a sorted list would insert it (Count() for an unsorted
    // one). Sorted lists search by halving, unsorted ones from the start.
    bool Find(const std::string& text, std::int32_t& index) const;

    // The first line "name=value" whose name (the text before its first "=") equals name without
    // regard to case; -1 when there is none. Texts without "=" never match.
    std::int32_t IndexOfName(const std::string& name) const;

    // Insert and Put would break the order of a sorted list; they throw TError "Operation not allowed
    // on sorted list" there.
    void Insert(std::int32_t index, std::string text); // 0 to Count() inclusive
    void Put(std::int32_t index, std::string text);
    void Delete(std::int32_t index);
    void Clear() { Items_.clear(); }

    // Room for count items, so that a list filled in one go is not reallocated on the way.
    void Reserve(std::int32_t count);
    // Drops every empty text at once: a bulk fill marks what it takes back with an empty text, as no
    // "name=value" line is ever empty.
    void RemoveEmpty();

  private:
    // Kept small: a settings file's lines are all items, and a large file must load within a few
    // times its size.
    struct TItem {
        std::string Text;
        // A sorted list: the collation key of Text, always there. An unsorted list: the collation key
        // of the name part, made on the first IndexOfName that needs it (a section's lines are
        // searched by name many times, and making a key costs far more than comparing two).
        mutable std::unique_ptr<std::string> Key;
    };

    void CheckUnsorted() const;

    bool Sorted_;
    std::vector<TItem> Items_;
};

// An owning list of string lists, indexed from 0: a list it holds is destroyed when it is replaced or
// deleted, when the container is cleared and when the container is destroyed.
class TStringLists {
  public:
    std::int32_t Count() const { return static_cast<std::int32_t>(Lists_.size()); }

    // Valid indexes are 0 to Count() inclusive. On a bad index the list passed in is dropped and the
    // container stays as it was. A missing list (nullptr) is refused, as Items hands out references.
    void Insert(std::int32_t index, std::unique_ptr<TStringList> list);

    TStringList& Items(std::int32_t index); // 0 to Count() - 1
    const TStringList& Items(std::int32_t index) const;

    void Replace(std::int32_t index, std::unique_ptr<TStringList> list); // 0 to Count() - 1
    void Delete(std::int32_t index);
    void Clear() { Lists_.clear(); }

  private:
    std::vector<std::unique_ptr<TStringList>> Lists_;
};
