#pragma once

#include "FileDialogState.h"
#include "IndexedPicture.h"
#include "Mode7Camera.h"
#include "PreviewFlight.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QShowEvent;
class TImageControl;
class TMode7Data;

// The preview's plain-language warning for lines whose matrix is held at its limit ("on 1 line",
// "on 12 lines"), with what to do about it; empty for none.
QString MatrixLimitWarning(int lines);

// The Mode 7 preview: the workspace as the console shows it to a camera above the plane, drawn by the
// converter's own frame function, enlarged two or three times with square pixels (once where the
// screen has no room for more), in the colours the console makes of the palette's 15-bit words. A
// window of its own beside the main window, not modal. The arrow keys fly the camera (Up and Down along the
// heading, Left and Right turn), Page Up and Page Down change its height, Escape closes the window.
// The camera starts where the converter's does.
class TForm_Preview : public QWidget {
    Q_OBJECT

  public:
    // data is the workspace shown; it must outlive the window.
    TForm_Preview(const TMode7Data& data, QWidget* owner);

    const TMode7Camera& Camera() const { return Camera_; }
    TScreenOver ScreenOver() const { return Over_; }
    // Whether the frame is the console's camera engine's (the switch "as the console's engine draws
    // it"): then the camera flies in the engine's steps (FlyOnEngine) and stays on its grid.
    bool EngineFrame() const { return Engine_; }
    int Scale() const { return Scale_; }
    // The last frame drawn: 256 x 224 colour indices with the workspace palette.
    const TIndexedPicture& Frame() const { return Frame_; }

    // Puts the camera, the screen-over mode and the scale as given (a scale other than 1, 2 or 3 is
    // left as it is) and draws the frame.
    void Restore(const TMode7Camera& camera, TScreenOver over, int scale);
    // Lowers the scale, down to 1x, until the window's size fits room, so that it never opens
    // larger than the screen.
    void FitScaleInto(QSize room);

    TImageControl* Image_Preview = nullptr;
    QComboBox* Combo_ScreenOver = nullptr; // wrap, transparent, tile 0
    QComboBox* Combo_Scale = nullptr;      // 1x, 2x, 3x
    // Remembered in the window's own settings section ("EngineFrame"), written once it was used.
    QCheckBox* Check_Engine = nullptr;
    QLabel* Label_Camera = nullptr;
    // Says in plain words on how many lines the matrix is held at its limit, and what to do; hidden
    // while there are none.
    QLabel* Label_Warning = nullptr;

    // Ctrl+E (UForm_Preview_Export.cpp): the frame as PNG or BMP, then the camera's HDMA tables in the
    // format of the chosen filter; either dialog may be cancelled. Both are remembered in the window's
    // own settings section, which is written only once an export was confirmed.
    void ExportFrame();
    TFileDialogState Dlg_ExportFrame;
    TFileDialogState Dlg_ExportHdma;

  public slots:
    // Draws the frame anew from the workspace, if the window is shown (it draws when it is shown).
    void RenderFrame();

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void DrawFrame();
    void Move(TFlightMove move);
    void ShowCamera();
    void SetScale(int scale);
    void SetEngineFrame(bool on);
    void AddExportAction();
    void RememberExportDialog(TFileDialogState& dialog);

    const TMode7Data& Data_;
    TMode7Camera Camera_;
    TScreenOver Over_ = TScreenOver::Wrap;
    bool Engine_ = false;
    bool EngineRefused_ = false; // the engine cannot hold the camera: the exact frame is shown
    int Scale_ = 2;
    int SaturatedLines_ = 0;
    // Drawn into frame after frame: the picture keeps its buffer and the view's image refers to it.
    TIndexedPicture Frame_;
    // The workspace palette the view's colours were made from; new colours are handed over only when
    // the palette changed.
    TPalette ShownPalette_{};
    bool ExportDialogsRestored_ = false;
};
