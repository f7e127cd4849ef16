#include "ColourEditor.h"

#include "Application.h"
#include "Document.h"
#include "HistoryKeys.h"
#include "MapEdit.h"
#include "Mode7Formats.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>

namespace {

constexpr const char* ChannelNames[] = {"Red", "Green", "Blue"};
constexpr int ChannelShift[] = {0, 5, 10};

} // namespace

TColourEditor::TColourEditor(TDocument& document, QWidget* parent)
    : QDialog(parent), Document(document), Data(document.Data()) {
    setObjectName(QStringLiteral("Form_ColourEditor"));
    auto* grid = new QGridLayout(this);
    for (int c = 0; c < 3; ++c) {
        const QString name = QString::fromLatin1(ChannelNames[c]);
        grid->addWidget(new QLabel(name.toLower(), this), c, 0);
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QStringLiteral("Slider_") + name);
        slider->setRange(0, 31);
        slider->setMinimumWidth(160);
        auto* field = new QSpinBox(this);
        field->setObjectName(QStringLiteral("Field_") + name);
        field->setRange(0, 31);
        grid->addWidget(slider, c, 1);
        grid->addWidget(field, c, 2);
        Sliders[static_cast<std::size_t>(c)] = slider;
        Fields[static_cast<std::size_t>(c)] = field;
        // A drag is one step; a click on the groove or a key is a step of its own.
        connect(slider, &QSlider::sliderPressed, this, [this] { Document.BeginStroke(); });
        connect(slider, &QSlider::sliderReleased, this, [this] { Document.EndStroke(); });
        connect(slider, &QSlider::valueChanged, this,
                [this, c](int value) { Guarded([&] { Change(c, value); }); });
        connect(field, &QSpinBox::valueChanged, this,
                [this, c](int value) { Guarded([&] { Change(c, value); }); });
    }
    AddHistoryKeys(*this, Document);
    Word = new QLabel(this);
    Word->setObjectName(QStringLiteral("ColourWord"));
    Preview = new QLabel(this);
    Preview->setObjectName(QStringLiteral("ColourPreview"));
    Preview->setMinimumSize(48, 48);
    Preview->setAutoFillBackground(true);
    grid->addWidget(Word, 3, 0, 1, 2);
    grid->addWidget(Preview, 0, 3, 3, 1);
    for (auto changed : {&TDocument::CellsChanged, &TDocument::TilesChanged, &TDocument::PaletteChanged,
                         &TDocument::WorkspaceReplaced})
        connect(&Document, changed, this, [this] { Refresh(); });
}

void TColourEditor::SetEntry(int entry) {
    Entry_ = std::clamp(entry, 0, 255);
    Refresh();
}

void TColourEditor::Change(int channel, int value) {
    std::uint16_t word = EncodeColor(Data.Palette[static_cast<std::size_t>(Entry_)]);
    const int shift = ChannelShift[channel];
    word = static_cast<std::uint16_t>((word & ~(31 << shift)) | (std::clamp(value, 0, 31) << shift));
    Document.Commit(SetPaletteColour(Data, Entry_, word));
    Refresh();
}

void TColourEditor::Refresh() {
    const TColorEntry& colour = Data.Palette[static_cast<std::size_t>(Entry_)];
    const std::uint16_t word = EncodeColor(colour);
    for (int c = 0; c < 3; ++c) {
        const int value = word >> ChannelShift[c] & 31;
        const QSignalBlocker blockSlider(Sliders[static_cast<std::size_t>(c)]);
        const QSignalBlocker blockField(Fields[static_cast<std::size_t>(c)]);
        Sliders[static_cast<std::size_t>(c)]->setValue(value);
        Fields[static_cast<std::size_t>(c)]->setValue(value);
    }
    setWindowTitle(QStringLiteral("Colour %1").arg(Entry_));
    Word->setText(QStringLiteral("colour %1: $%2")
                      .arg(Entry_)
                      .arg(QString::number(word, 16).rightJustified(4, QLatin1Char('0')).toUpper()));
    const TColorEntry shown = ConsoleColor(colour);
    QPalette colours = Preview->palette();
    colours.setColor(QPalette::Window, QColor(shown.Red, shown.Green, shown.Blue));
    Preview->setPalette(colours);
}
