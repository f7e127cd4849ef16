/*
 * Holds texts in order and finds them by collation key, and owns lists of such texts. A sorted
 * list makes its key when a text is added and searches by halving. An unsorted list compares from
 * the start and keeps a name's key once IndexOfName has made it. Index checks run before a
 * container is touched, so a throw leaves it unchanged.
 */
#include "UStringLists.h"

#include "Error.h"
#include "Text.h"

#include <algorithm>

namespace {

// limit is the largest valid index.
void CheckIndex(std::int32_t index, std::int32_t limit) {
    // Callers pass Count() - 1 to reach an item, which is -1 for an empty list and so refuses
    // index 0 too, or Count() where inserting at the end is allowed.
    if (index < 0 || index > limit)
        throw TError(ErrorKind::List, "List index out of bounds (" + std::to_string(index) + ")");
}

void CheckPresent(const std::unique_ptr<TStringList>& list) {
    if (!list) throw TError(ErrorKind::List, "List item is missing");
}

// Call only after CheckIndex: a negative index would turn into a huge position.
std::size_t At(std::int32_t index) {
    return static_cast<std::size_t>(index);
}

} // namespace

const std::string& TStringList::operator[](std::int32_t index) const {
    CheckIndex(index, Count() - 1);
    return Items_[At(index)].Text;
}

std::vector<std::string> TStringList::Texts() const {
    std::vector<std::string> texts;
    texts.reserve(Items_.size());
    for (const TItem& item : Items_)
        texts.push_back(item.Text);
    return texts;
}

std::int32_t TStringList::Add(std::string text) {
    if (!Sorted_) {
        Items_.push_back({std::move(text), nullptr});
        return Count() - 1;
    }
    std::string key = CollationKey(text);
    auto place =
        std::lower_bound(Items_.begin(), Items_.end(), key,
                         [](const TItem& item, const std::string& probe) { return *item.Key < probe; });
    // Taken before the insert, which may reallocate Items_ and leave place invalid.
    std::int32_t index = static_cast<std::int32_t>(place - Items_.begin());
    // When an equal key is held, the new text is dropped and the held one keeps its letter case.
    if (place == Items_.end() || *place->Key != key)
        Items_.insert(place, {std::move(text), std::make_unique<std::string>(std::move(key))});
    return index;
}

bool TStringList::Find(const std::string& text, std::int32_t& index) const {
    std::string key = CollationKey(text);
    if (Sorted_) {
        auto place =
            std::lower_bound(Items_.begin(), Items_.end(), key,
                             [](const TItem& item, const std::string& probe) { return *item.Key < probe; });
        // With "a" and "c" held, a search for "b" stops at "c": index is 1 and the result false.
        index = static_cast<std::int32_t>(place - Items_.begin());
        return place != Items_.end() && *place->Key == key;
    }
    for (std::size_t i = 0; i < Items_.size(); ++i) {
        // Item.Key cannot serve here, as in an unsorted list it covers just the part before "=".
        if (CollationKey(Items_[i].Text) == key) {
            index = static_cast<std::int32_t>(i);
            return true;
        }
    }
    index = Count();
    return false;
}

std::int32_t TStringList::IndexOfName(const std::string& name) const {
    std::string key = CollationKey(name);
    for (std::size_t i = 0; i < Items_.size(); ++i) {
        const TItem& item = Items_[i];
        std::size_t equals = item.Text.find('=');
        if (equals == std::string::npos) continue;
        const std::string_view itemName = std::string_view(item.Text).substr(0, equals);
        // A sorted list's key is its text's, so its name keys are made afresh.
        if (Sorted_) {
            if (CollationKey(itemName) == key) return static_cast<std::int32_t>(i);
            continue;
        }
        // Fills the cache even though the method is const, so concurrent lookups on one list need
        // outside locking.
        if (!item.Key) item.Key = std::make_unique<std::string>(CollationKey(itemName));
        if (*item.Key == key) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void TStringList::Insert(std::int32_t index, std::string text) {
    CheckUnsorted();
    CheckIndex(index, Count());
    Items_.insert(Items_.begin() + index, {std::move(text), nullptr});
}

void TStringList::Put(std::int32_t index, std::string text) {
    CheckUnsorted();
    CheckIndex(index, Count() - 1);
    // Replacing the whole item also drops the key cached for the old name; the next IndexOfName
    // makes a new one.
    Items_[At(index)] = {std::move(text), nullptr};
}

void TStringList::Delete(std::int32_t index) {
    CheckIndex(index, Count() - 1);
    // Allowed on a sorted list too, since removing an item leaves the others in order.
    Items_.erase(Items_.begin() + index);
}

void TStringList::Reserve(std::int32_t count) {
    if (count > 0) Items_.reserve(static_cast<std::size_t>(count));
}

void TStringList::RemoveEmpty() {
    // Later items move down: of "a=1", "" and "b=2", the last goes from index 2 to 1, so indexes
    // noted earlier no longer hold.
    std::erase_if(Items_, [](const TItem& item) { return item.Text.empty(); });
}

void TStringList::CheckUnsorted() const {
    if (Sorted_) throw TError(ErrorKind::List, "Operation not allowed on sorted list");
}

void TStringLists::Insert(std::int32_t index, std::unique_ptr<TStringList> list) {
    CheckIndex(index, Count());
    CheckPresent(list);
    // Only the owning pointers shift, so references obtained from Items to other lists stay valid.
    Lists_.insert(Lists_.begin() + index, std::move(list));
}

TStringList& TStringLists::Items(std::int32_t index) {
    CheckIndex(index, Count() - 1);
    return *Lists_[At(index)];
}

const TStringList& TStringLists::Items(std::int32_t index) const {
    CheckIndex(index, Count() - 1);
    return *Lists_[At(index)];
}

void TStringLists::Replace(std::int32_t index, std::unique_ptr<TStringList> list) {
    CheckIndex(index, Count() - 1);
    CheckPresent(list);
    // Destroys the list held before; references to it must not be used afterwards.
    Lists_[At(index)] = std::move(list);
}

void TStringLists::Delete(std::int32_t index) {
    CheckIndex(index, Count() - 1);
    Lists_.erase(Lists_.begin() + index);
}
