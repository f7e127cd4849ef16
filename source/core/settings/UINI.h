#pragma once

#include "FileDialogState.h"
#include "UStringLists.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The settings store: named sections of "name=value" lines, read from and written to the settings
// file. Section names and entry names compare without regard to letter case (CollationKey, Text.h);
// a section keeps the letter case it was created with. Reading an entry matches its name exactly.
//
// The file is written in UTF-8 without a mark, with CR LF line ends: the sections in sorted order, two empty
// lines between sections, each "[name]" followed by its lines as held.
class TINI {
  public:
    TINI();
    ~TINI();
    TINI(const TINI&) = delete;
    TINI& operator=(const TINI&) = delete;

    // Makes name the current section (one that exists, or one that a write will create); never
    // creates one. LoadFromFile leaves the empty name selected.
    void SelectSection(const std::string& name);

    // Whether the current section holds a line whose name is key, letter case included; value receives
    // its value (the last such line's), or the empty text.
    bool ReadEntry(const std::string& key, std::string& value) const;

    // As ReadEntry, converting the value: leading spaces, an optional "+" or "-", then decimal digits,
    // or hexadecimal digits behind "$", "x", "X", "0x" or "0X"; the number must fit 32 bits signed in
    // either base ("$FFFFFFFF" is refused, "-$80000000" is the smallest value). Anything else throws
    // TError (kind ErrorKind::Convert) "''%s'' is not a valid integer value" and leaves value as it was.
    // A missing entry also leaves value as it was.
    bool ReadEntryInt(const std::string& key, std::int32_t& value) const;

    // Writes key=value into the current section, creating the section when needed. A line whose name
    // equals key without regard to case is replaced in its place (taking the letter case of key), or
    // deleted when value is empty; without such a line, key=value is appended, also when value is empty.
    void WriteEntry(const std::string& key, const std::string& value);
    void WriteEntryInt(const std::string& key, std::int32_t value);

    // Creates the current section when it does not exist yet.
    void EnsureSection();

    // For the sections of the program's own features: as ReadEntryInt, but a value that is no
    // number leaves value as it was, returns false and puts into problem what names it: the
    // settings file, the section and the key. That one value keeps its default; nothing else is
    // lost.
    bool ReadFeatureInt(const std::string& key, std::int32_t& value, std::string& problem) const;

    // A settings file holds a few dozen lines. One past these bounds is none the program wrote and
    // is refused whole, so that no file can make a start slow or costly.
    static constexpr std::uint64_t MaxFileBytes = std::uint64_t{1} << 20;
    static constexpr std::size_t MaxSections = 1000;

    // Replaces the whole store with the file's content. A missing file leaves the store as it was;
    // a file that cannot be read throws TError "Cannot open file "%s". %s" and also leaves it, as
    // does a file past MaxFileBytes or MaxSections (the message then says which bound).
    // Either way no section is selected afterwards.
    void LoadFromFile(const std::string& fileName);

    // Replaces the file with the store, all or nothing (the previous file survives a failed write).
    // Throws TError "Cannot create file "%s". %s" or "Stream write error".
    void SaveToFile(const std::string& fileName) const;

    // LoadFromFile and SaveToFile without the file.
    void LoadFromBytes(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> SaveToBytes() const;
    // The file's text before it is encoded. A CR, LF or NUL inside a name or value is written as "?",
    // so that one entry stays one line of the file.
    std::string SaveToText() const;

    // Sets the dialog's FileName, InitialDir and FilterIndex from the entries "<Name>.FileName",
    // "<Name>.InitialDir" and "<Name>.FilterIndex" of the current section that exist, in that order;
    // a bad filter index throws after the first two took effect. Does nothing for nullptr.
    void RestoreDialog(TFileDialogState* dialog);
    // Writes the dialog's FileName, FilterIndex and InitialDir, in that order. Nothing for nullptr.
    void StoreDialog(TFileDialogState* dialog);

    // Item i of SectionLines() is the lines of the section named by item i of SectionNames().
    const TStringList& SectionNames() const { return SectionNames_; }
    const TStringLists& SectionLines() const { return SectionLines_; }

  private:
    // Returns false, the store unchanged, for a text of more than maxSections sections with entries.
    bool LoadFromText(std::string_view text, std::size_t maxSections = SIZE_MAX);
    // As LoadFromBytes, but frees the bytes as soon as they are decoded.
    bool LoadFromOwnedBytes(std::vector<std::uint8_t> bytes, std::size_t maxSections);

    TStringList* CurrentSection_ = nullptr; // belongs to SectionLines_
    std::string CurrentName_;
    std::string FileName_; // the file last loaded, for messages
    TStringList SectionNames_{true};
    TStringLists SectionLines_;
};

// Loading in plain steps: every header a SelectSection and every entry a WriteEntry on ini as it is,
// then no section selected. Slow for long sections (each write scans its section); kept as the
// reference that tests, the fuzz target and the benchmark hold LoadFromBytes against.
void LoadByWritingEntries(TINI& ini, std::span<const std::uint8_t> bytes);

extern TINI* INI;
extern std::string INIFileName;
