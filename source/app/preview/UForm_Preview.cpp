#include "UForm_Preview.h"

#include "Application.h"
#include "EngineCamera.h"
#include "Error.h"
#include "ImageControl.h"
#include "Mode7Formats.h"
#include "UINI.h"
#include "UMode7Data.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace {

struct TKeyMove {
    int Key;
    TFlightMove Move;
};

constexpr TKeyMove KeyMoves[] = {
    {Qt::Key_Up, TFlightMove::Forward},    {Qt::Key_Down, TFlightMove::Back},
    {Qt::Key_Left, TFlightMove::TurnLeft}, {Qt::Key_Right, TFlightMove::TurnRight},
    {Qt::Key_PageUp, TFlightMove::Rise},   {Qt::Key_PageDown, TFlightMove::Sink},
};

QComboBox* MakeCombo(const char* name, QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    // The arrow keys fly the camera; a focused combo box would take them.
    combo->setFocusPolicy(Qt::NoFocus);
    return combo;
}

constexpr const char* EngineFrameKey = "EngineFrame";

} // namespace

TForm_Preview::TForm_Preview(const TMode7Data& data, QWidget* owner)
    // A dialog of its owner, as the editors are, so that it stays above the main window.
    : QWidget(owner, Qt::Dialog), Data_(data) {
    setObjectName(QStringLiteral("Form_Preview"));
    setWindowTitle(QStringLiteral("Mode 7 preview"));
    setFocusPolicy(Qt::StrongFocus);

    Combo_ScreenOver = MakeCombo("Combo_ScreenOver", this);
    Combo_ScreenOver->addItem(QStringLiteral("wrap"), static_cast<int>(TScreenOver::Wrap));
    Combo_ScreenOver->addItem(QStringLiteral("transparent"), static_cast<int>(TScreenOver::Transparent));
    Combo_ScreenOver->addItem(QStringLiteral("tile 0"), static_cast<int>(TScreenOver::Tile0));
    Combo_Scale = MakeCombo("Combo_Scale", this);
    // 1x for screens that have no room for more (a small screen, a large scale factor).
    Combo_Scale->addItem(QStringLiteral("1x"), 1);
    Combo_Scale->addItem(QStringLiteral("2x"), 2);
    Combo_Scale->addItem(QStringLiteral("3x"), 3);

    Frame_.SetSize(Mode7Screen::Width, Mode7Screen::Height);
    Image_Preview = new TImageControl(this);
    Image_Preview->setObjectName(QStringLiteral("Image_Preview"));
    Image_Preview->SetStretch(true);
    Image_Preview->SetPicture(&Frame_);
    Image_Preview->setToolTip(
        QStringLiteral("Up, Down: forward, back\nLeft, Right: turn\n"
                       "Page Up, Page Down: higher, lower\nCtrl+E: export\nEscape: close"));
    Check_Engine = new QCheckBox(QStringLiteral("as the console's engine draws it"), this);
    Check_Engine->setObjectName(QStringLiteral("Check_Engine"));
    Check_Engine->setFocusPolicy(Qt::NoFocus);
    Check_Engine->setToolTip(
        QStringLiteral("The frame of the ROM's camera engine, which turns in 1,024 steps"));
    Label_Camera = new QLabel(this);
    Label_Camera->setObjectName(QStringLiteral("Label_Camera"));
    Label_Warning = new QLabel(this);
    Label_Warning->setObjectName(QStringLiteral("Label_Warning"));
    Label_Warning->setStyleSheet(QStringLiteral("color: #a00000"));
    Label_Warning->hide();

    auto* choices = new QHBoxLayout;
    choices->addWidget(new QLabel(QStringLiteral("outside the plane:"), this));
    choices->addWidget(Combo_ScreenOver);
    choices->addSpacing(12);
    choices->addWidget(new QLabel(QStringLiteral("scale:"), this));
    choices->addWidget(Combo_Scale);
    choices->addSpacing(12);
    choices->addWidget(Check_Engine);
    choices->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(choices);
    layout->addWidget(Image_Preview);
    layout->addWidget(Label_Camera);
    layout->addWidget(Label_Warning);
    // The window is as large as the enlarged frame, and follows the scale.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(Combo_ScreenOver, &QComboBox::currentIndexChanged, this, [this](int) {
        Guarded([&] {
            Over_ = static_cast<TScreenOver>(Combo_ScreenOver->currentData().toInt());
            DrawFrame();
        });
    });
    connect(Combo_Scale, &QComboBox::currentIndexChanged, this,
            [this](int) { Guarded([&] { SetScale(Combo_Scale->currentData().toInt()); }); });

    // Read here, written only once the switch is used, so that a window that never used it leaves
    // the settings as they were.
    std::int32_t engine = 0;
    std::string problem;
    if (INI) {
        INI->SelectSection(objectName().toStdString());
        INI->ReadFeatureInt(EngineFrameKey, engine, problem);
    }
    Engine_ = engine == 1;
    Check_Engine->setChecked(Engine_);
    connect(Check_Engine, &QCheckBox::toggled, this, [this](bool on) {
        Guarded([&] {
            if (INI) {
                INI->SelectSection(objectName().toStdString());
                INI->WriteEntryInt(EngineFrameKey, on ? 1 : 0);
            }
            SetEngineFrame(on);
        });
    });

    SetScale(Scale_);
    ShowCamera();
    AddExportAction();
}

void TForm_Preview::SetEngineFrame(bool on) {
    Engine_ = on;
    if (on) Camera_ = OnEngineGrid(Camera_);
    DrawFrame();
    ShowCamera();
}

void TForm_Preview::SetScale(int scale) {
    Scale_ = scale;
    Image_Preview->setFixedSize(Mode7Screen::Width * scale, Mode7Screen::Height * scale);
}

void TForm_Preview::FitScaleInto(QSize room) {
    for (int scale = Scale_; scale > 1; --scale) {
        // A window never shown keeps its layout's first measure until told.
        if (layout()) layout()->invalidate();
        const QSize size = sizeHint();
        if (size.width() <= room.width() && size.height() <= room.height()) return;
        Combo_Scale->setCurrentIndex(Combo_Scale->findData(scale - 1));
    }
    if (layout()) layout()->invalidate();
}

QString MatrixLimitWarning(int lines) {
    if (lines <= 0) return {};
    const QString where = lines == 1 ? QStringLiteral("on 1 line") : QStringLiteral("on %1 lines").arg(lines);
    return QStringLiteral("The console's matrix cannot hold this view %1: the ground there is drawn too "
                          "near.\nFly lower (Page Down) to see it as a game would.")
        .arg(where);
}

void TForm_Preview::Restore(const TMode7Camera& camera, TScreenOver over, int scale) {
    Camera_ = Engine_ ? OnEngineGrid(camera) : camera;
    const int overIndex = Combo_ScreenOver->findData(static_cast<int>(over));
    if (overIndex >= 0) Combo_ScreenOver->setCurrentIndex(overIndex);
    Over_ = static_cast<TScreenOver>(Combo_ScreenOver->currentData().toInt());
    const int scaleIndex = Combo_Scale->findData(scale);
    if (scaleIndex >= 0) Combo_Scale->setCurrentIndex(scaleIndex);
    // Drawn also while hidden: the lines held at the limit decide whether the warning shows, and
    // so the window's size before it is placed.
    DrawFrame();
    ShowCamera();
}

void TForm_Preview::RenderFrame() {
    if (isVisible()) DrawFrame();
}

// Allocates nothing once the first frame is drawn, unless the palette changed.
void TForm_Preview::DrawFrame() {
    EngineRefused_ = false;
    bool drawn = false;
    if (Engine_) {
        try {
            RenderMode7(Data_, EngineLines(EngineCameraNear(Camera_)), Over_, Frame_);
            SaturatedLines_ = 0; // the engine holds its matrix at the limit by itself
            drawn = true;
        } catch (const TError&) {
            EngineRefused_ = true; // a camera beyond the engine's registers: the exact frame instead
        }
    }
    if (!drawn) SaturatedLines_ = RenderCameraFrame(Data_, Camera_, Over_, Frame_).SaturatedLines;
    if (Frame_.ColorTable != ShownPalette_) {
        ShownPalette_ = Frame_.ColorTable;
        Image_Preview->UpdateColorTable(ConsoleColors(ShownPalette_));
    } else {
        Image_Preview->update();
    }
}

void TForm_Preview::Move(TFlightMove move) {
    Camera_ = Engine_ ? FlyOnEngine(Camera_, move, Over_) : Fly(Camera_, move, Over_);
    DrawFrame();
    ShowCamera();
}

void TForm_Preview::ShowCamera() {
    QString text = QStringLiteral("x %1, y %2, height %3, heading %4%5")
                       .arg(Camera_.X, 0, 'f', 1)
                       .arg(Camera_.Y, 0, 'f', 1)
                       .arg(Camera_.Height, 0, 'f', 0)
                       .arg(Camera_.Angle, 0, 'f', 0)
                       .arg(QChar(0x00B0));
    Label_Camera->setText(text);
    if (EngineRefused_)
        Label_Warning->setText(QStringLiteral("The console's engine cannot hold this camera (it stands from "
                                              "-2048 to below 2048): the exact frame is shown."));
    else if (SaturatedLines_ > 0)
        Label_Warning->setText(MatrixLimitWarning(SaturatedLines_));
    Label_Warning->setVisible(EngineRefused_ || SaturatedLines_ > 0);
}

void TForm_Preview::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    for (const TKeyMove& keyMove : KeyMoves) {
        if (event->key() == keyMove.Key) {
            Guarded([&] { Move(keyMove.Move); });
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm_Preview::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The workspace may have changed while the window was closed.
    Guarded([this] {
        DrawFrame();
        ShowCamera();
    });
}
