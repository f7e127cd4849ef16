#pragma once

#include <cstdint>
#include <string>

// What the program keeps of one file dialog between runs, and what it hands to the toolkit's
// dialog when it runs one. The window owns seven of these; the settings store reads and writes
// their three remembered properties.
enum class TFileDialogKind { Open, Save };

struct TFileDialogState {
    std::string Name; // the component name, e.g. "Dlg_LoadVRAM"; the settings keys start with it
    TFileDialogKind Kind = TFileDialogKind::Open;
    std::string FileName;         // bare name shown in the name field
    std::string InitialDir;       // folder the dialog opens in; see SetInitialDir
    std::int32_t FilterIndex = 1; // counted from 1; any number is kept as it is
    std::string Filter;           // "description|pattern|description|pattern"
    bool OverwritePrompt = false; // save dialogs always run with it on
    std::string Title;            // the dialog's caption; empty: the toolkit's own

    // A folder is kept without a trailing "/", except the root "/" itself.
    void SetInitialDir(std::string folder) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        InitialDir = std::move(folder);
    }
};
