#pragma once

// Helpers shared by the window and the start-up sequence.

#include "FileDialogState.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;
class QCursor;
class QFileDialog;

// ---- Cursors and painting (UShared.cpp) ----

// True when the command line holds the switch "console"; set at start-up.
extern bool ConsoleRequested;

// The folder a file dialog falls back to when its own does not exist: the user's home folder
// ($HOME, else the user's passwd entry, else "/"), without a trailing "/" unless it is "/".
std::string FallbackFolder();

// Custom cursors by number: 1 "Hand" (open hand), 2 "Move" (grabbing hand), 3 "Pick" (pipette),
// 4 "Zoom" (magnifying glass).
inline constexpr int CursorHand = 1;
inline constexpr int CursorMove = 2;
inline constexpr int CursorPick = 3;
inline constexpr int CursorZoom = 4;

// Loads the four cursor pictures from the resources into the cursor table; a picture that cannot
// be loaded leaves its number unregistered. Needs the application object.
void RegisterCursors();

// The cursor registered under number, or the default arrow for a number not registered.
QCursor CustomCursor(int number);

// Whether number has a cursor in the table.
bool IsCursorRegistered(int number);

// Makes sure control and every widget below it paint through the toolkit's back buffer.
void EnableDoubleBuffering(QWidget* control);

// ---- File dialogs and message boxes (UShared_Dialogs.cpp) ----

// The full path chosen in the most recently confirmed file dialog; empty at start. Only
// RunFileDialog writes it.
extern std::string LastFileName;

// What the user chose in a file dialog.
struct TFileDialogAnswer {
    std::string Path;             // the chosen file; made absolute by RunFileDialog
    std::int32_t FilterIndex = 1; // the filter in use, counted from 1
};

// The modal part of a file dialog: it is shown the state the dialog opens with (folder, name,
// filter index, overwrite option) and answers the chosen file, or nothing when cancelled.
using TFileDialogRunner = std::function<std::optional<TFileDialogAnswer>(const TFileDialogState&)>;

// Installs the modal part used by RunFileDialog and returns the one it replaces; an empty
// function puts the real dialog back. Tests answer dialogs through this.
TFileDialogRunner SetFileDialogRunner(TFileDialogRunner runner);

// The real dialog for a state, not yet shown: non-native, filters as the user reads them,
// open dialogs accept only existing files, save dialogs only existing folders.
std::unique_ptr<QFileDialog> MakeFileDialog(const TFileDialogState& dialog, QWidget* parent);

// Runs the dialog modally and tells whether the user confirmed a file. Save dialogs always ask
// before overwriting; a folder that does not exist is replaced by FallbackFolder() first (and
// kept even on cancel). On confirmation: LastFileName = the full path, InitialDir = its folder,
// FileName = its bare name, FilterIndex = the filter in use. The active window gets its focus
// back afterwards.
// extras, when given, is shown below the real dialog's own controls while it runs (choices that
// belong with the file, such as an export's options) and stays the caller's; a dialog answered
// through SetFileDialogRunner leaves it as it is.
bool RunFileDialog(TFileDialogState& dialog, QWidget* extras = nullptr);

enum class TMsgDlgType { Warning, Error, Information, Confirmation, Custom };

// Standard buttons of a message box, combined as a bit set.
namespace MsgDlgButton {
inline constexpr std::uint16_t Yes = 0x001;
inline constexpr std::uint16_t No = 0x002;
inline constexpr std::uint16_t OK = 0x004;
inline constexpr std::uint16_t Cancel = 0x008;
inline constexpr std::uint16_t Abort = 0x010;
inline constexpr std::uint16_t Retry = 0x020;
inline constexpr std::uint16_t Ignore = 0x040;
inline constexpr std::uint16_t Close = 0x080;
} // namespace MsgDlgButton

// The number of the button that closed a message box.
namespace ModalResult {
inline constexpr std::uint16_t None = 0;
inline constexpr std::uint16_t OK = 1;
inline constexpr std::uint16_t Cancel = 2;
inline constexpr std::uint16_t Abort = 3;
inline constexpr std::uint16_t Retry = 4;
inline constexpr std::uint16_t Ignore = 5;
inline constexpr std::uint16_t Yes = 6;
inline constexpr std::uint16_t No = 7;
inline constexpr std::uint16_t Close = 8;
} // namespace ModalResult

// A message box as it is about to be shown.
struct TMessageBox {
    TMsgDlgType Kind = TMsgDlgType::Information;
    QString Caption;
    QString Text;
    std::uint16_t Buttons = MsgDlgButton::OK;
    int HelpTopic = 0;
    // Texts of the Yes and No buttons where a question names its own answers; empty: the usual.
    QString YesText;
    QString NoText;
};

// The modal part of a message box; answers the ModalResult of the button pressed.
using TMessageBoxRunner = std::function<std::uint16_t(const TMessageBox&)>;

// Installs the modal part used by ShowMessageDlg and returns the one it replaces; an empty
// function puts the real box back.
TMessageBoxRunner SetMessageBoxRunner(TMessageBoxRunner runner);

// A modal box centred on the screen, captioned after its kind ("Error" for errors), with the
// kind's icon and the given buttons; returns the ModalResult of the button that closed it.
// There is no help system: the topic is passed on to the runner and otherwise unused.
std::uint16_t ShowMessageDlg(const QString& text, TMsgDlgType kind, std::uint16_t buttons, int helpTopic);

// Shows a box made by the caller (its own caption and button texts); answers like ShowMessageDlg.
std::uint16_t ShowMessageBox(const TMessageBox& message);

// "Error", the error icon, the text and one "OK".
void ShowErrorBox(const QString& text);
