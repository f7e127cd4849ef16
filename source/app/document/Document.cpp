#include "Document.h"

#include "FileIO.h"
#include "Mode7Formats.h"
#include "Recovery.h"

#include <QFileInfo>

TDocument::TDocument(QObject* parent) : QObject(parent), RecoveryTimer(this) {
    setObjectName(QStringLiteral("Document"));
    RecoveryTimer.setSingleShot(true);
    RecoveryTimer.setInterval(RecoveryDelayMs);
    connect(&RecoveryTimer, &QTimer::timeout, this, [this] { WriteRecovery(); });
    // Every change of the work that leaves it unsaved brings the copy up to date; saved or
    // discarded work leaves none.
    for (auto changed : {&TDocument::CellsChanged, &TDocument::TilesChanged, &TDocument::PaletteChanged,
                         &TDocument::WorkspaceReplaced})
        connect(this, changed, this, [this] { Changed(); });
    connect(this, &TDocument::UnsavedChanged, this, [this](bool unsaved) {
        if (unsaved) {
            Changed();
            return;
        }
        RecoveryTimer.stop();
        if (Recovery_) Recovery_->Remove();
    });
}

TDocument::~TDocument() = default;

TRecoveryCopy& TDocument::Recovery() {
    if (!Recovery_) Recovery_ = std::make_unique<TRecoveryCopy>();
    return *Recovery_;
}

void TDocument::Changed() {
    if (Unsaved_ && !RecoveryTimer.isActive()) RecoveryTimer.start();
}

void TDocument::WriteRecovery() {
    if (Unsaved_) Recovery().Write(Data_, Picture_, Stem_);
}

void TDocument::DiscardRecovery() {
    RecoveryTimer.stop();
    if (!Recovery_) return;
    Recovery_->Remove();
    Recovery_->Flush();
}

void TDocument::KeepRecovery() {
    if (!Unsaved_) return;
    RecoveryTimer.stop();
    WriteRecovery();
    Recovery_->Flush();
}

bool TDocument::Recover(const std::vector<std::uint8_t>& vram, const std::vector<std::uint8_t>& palette,
                        const std::string& picture, const std::string& stem) {
    TMode7Data recovered;
    if (recovered.ReadVRAMBytes(vram) != TLoadResult::Done ||
        recovered.ReadPaletteBytes(palette) != TLoadResult::Done)
        return false;
    Data_.Tilemap = recovered.Tilemap;
    Data_.Tiles = recovered.Tiles;
    Data_.Palette = recovered.Palette;
    Data_.TileCount = recovered.TileCount;
    Data_.ApplyPalette(Data_.MapPicture);
    Data_.RenderTilemap();
    Picture_ = picture;
    Stem_ = stem;
    SourceNames_.fill(QString());
    if (!picture.empty()) SourceNames_[0] = QFileInfo(QString::fromStdString(picture)).fileName();
    emit NamesChanged();
    MarkUnsaved();
    Replaced(TPart::Whole);
    return true;
}

void TDocument::Commit(TEdit edit) {
    if (edit.Empty()) return;
    // Push may merge the edit into the newest step: what changed is read before.
    const TChanged changed = ChangedBy(edit);
    History_.Push(std::move(edit), InStroke ? Stroke : ++Stroke);
    FollowHistory();
    Announce(changed);
}

void TDocument::BeginStroke() {
    ++Stroke;
    InStroke = true;
}

void TDocument::EndStroke() {
    InStroke = false;
}

bool TDocument::Undo() {
    const TEdit* step = History_.Undo(Data_);
    if (!step) return false;
    FollowHistory();
    Announce(ChangedBy(*step));
    return true;
}

bool TDocument::Redo() {
    const TEdit* step = History_.Redo(Data_);
    if (!step) return false;
    FollowHistory();
    Announce(ChangedBy(*step));
    return true;
}

TDocument::TChanged TDocument::ChangedBy(const TEdit& edit) {
    return {!edit.Cells.empty(), !edit.TilePixels.empty(), !edit.Colours.empty()};
}

void TDocument::Announce(TChanged changed) {
    if (changed.Cells) emit CellsChanged();
    if (changed.Tiles) emit TilesChanged();
    if (changed.Palette) emit PaletteChanged();
}

void TDocument::Replaced(TPart part) {
    ++Loads_;
    History_.Clear();
    // Work that only a save keeps (a fit) lies under the new history: undoing every edit does not
    // make it saved.
    if (Unsaved_) History_.ResetClean();
    emit HistoryChanged();
    switch (part) {
    case TPart::Tilemap:
        emit CellsChanged();
        break;
    case TPart::Palette:
        emit PaletteChanged();
        break;
    case TPart::Whole:
    case TPart::VRAM:
        emit WorkspaceReplaced();
        break;
    }
}

void TDocument::FollowHistory() {
    emit HistoryChanged();
    // Every edit, undo and redo changes what a save would write; the state a save wrote is clean.
    SavedSinceChange_ = {};
    SetUnsavedState(!History_.IsClean());
}

void TDocument::SetUnsavedState(bool unsaved) {
    if (Unsaved_ == unsaved) return;
    Unsaved_ = unsaved;
    emit UnsavedChanged(unsaved);
}

void TDocument::MarkUnsaved() {
    SavedSinceChange_ = {};
    SetUnsaved(true);
}

void TDocument::SetUnsaved(bool unsaved) {
    if (!unsaved) SavedSinceChange_ = {};
    if (Unsaved_ == unsaved) return;
    if (unsaved)
        History_.ResetClean();
    else
        History_.SetClean();
    SetUnsavedState(unsaved);
}

void TDocument::NoteSaved(TSavedPart part) {
    EverSaved_[static_cast<std::size_t>(part)] = true;
    LastSaved_ = QDateTime::currentDateTime();
    if (!Unsaved_) return;
    SavedSinceChange_[static_cast<std::size_t>(part)] = true;
    if (SavedSinceChange_[0] && SavedSinceChange_[1]) SetUnsaved(false);
}

void TDocument::SetSourceName(const QString& name, TSourceKind kind) {
    if (kind == TSourceKind::Picture) SourceNames_.fill(QString());
    SourceNames_[static_cast<std::size_t>(kind)] = name;
    emit NamesChanged();
}

void TDocument::OpenedPicture(const std::string& path) {
    const QFileInfo info(QString::fromStdString(path));
    Picture_ = info.absoluteFilePath().toStdString();
    Stem_ = (info.absolutePath() + QLatin1Char('/') + info.completeBaseName()).toStdString();
}

void TDocument::OpenedSet(const std::string& stem) {
    Stem_ = QFileInfo(QString::fromStdString(stem)).absoluteFilePath().toStdString();
}

void TDocument::SaveSet(const std::string& stem) {
    const TFileReplacement files[] = {
        {stem + VRAMEnding, EncodeVRAM(Data_.Tilemap, Data_.Tiles)},
        {stem + PaletteEnding, EncodePalette(Data_.Palette)},
    };
    ReplaceFilesTogether(files);
    OpenedSet(stem);
    EverSaved_ = {true, true};
    SavedAsSet_ = true;
    LastSaved_ = QDateTime::currentDateTime();
    SetUnsaved(false);
    emit Saved();
}

QString TDocument::UnsavedText() const {
    if (!EverSaved_[0] && !EverSaved_[1])
        return QStringLiteral("The workspace holds work that was never saved.");
    const bool vram = !SavedSinceChange(TSavedPart::VRAM), palette = !SavedSinceChange(TSavedPart::Palette);
    const QString parts = vram && palette ? QStringLiteral("the VRAM image and the palette are")
                          : vram          ? QStringLiteral("the VRAM image is")
                                          : QStringLiteral("the palette is");
    return QStringLiteral("The workspace changed since the last save at %1: %2 not saved.")
        .arg(LastSaved_.toString(QStringLiteral("HH:mm")), parts);
}
