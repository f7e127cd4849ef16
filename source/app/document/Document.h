#pragma once

#include "EditHistory.h"
#include "UMode7Data.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>
#include <string>

class TRecoveryCopy;

// The work of one window: the workspace, its undo history, whether it holds work that only a save
// keeps, and the names of what is open. Everything that changes the workspace goes through here,
// and the views and editors hear of it from the typed signals below, each emitted once per change
// and only after the workspace holds it.
class TDocument : public QObject {
    Q_OBJECT

  public:
    explicit TDocument(QObject* parent = nullptr);
    ~TDocument() override;

    TMode7Data& Data() { return Data_; }
    const TMode7Data& Data() const { return Data_; }

    // ---- Edits ----
    // Records the change a workspace operation (SetCells, SetTilePixel...) has just made to Data():
    // one step of the history, or part of the stroke between BeginStroke and EndStroke.
    void Commit(TEdit edit);
    void BeginStroke();
    void EndStroke();
    bool Undo();
    bool Redo();
    const TEditHistory& History() const { return History_; }

    // ---- Loads ----
    // What a file or a fit replaced in Data(); the history starts anew over it.
    enum class TPart { Whole, VRAM, Tilemap, Palette };
    void Replaced(TPart part);
    // How many loads replaced part of the work: cells copied under an earlier count came from
    // other work, whose tile numbers may mean other tiles now.
    int Loads() const { return Loads_; }

    // ---- Unsaved work ----
    bool IsUnsaved() const { return Unsaved_; }
    // A change that only a save keeps, made outside the history (a fit's result).
    void MarkUnsaved();
    // Sets the state from outside the history: false makes the present state the saved one.
    void SetUnsaved(bool unsaved);
    // The VRAM image and the palette are saved apart; once both were saved since the last change,
    // the work is saved.
    enum class TSavedPart { VRAM, Palette };
    void NoteSaved(TSavedPart part);
    // Whether part was saved since the last change.
    bool SavedSinceChange(TSavedPart part) const { return SavedSinceChange_[static_cast<std::size_t>(part)]; }

    // ---- Names ----
    // What the title names: a picture replaces every name, a data file replaces the name of its kind.
    enum class TSourceKind { Picture, VRAM, Tilemap, Palette };
    void SetSourceName(const QString& name, TSourceKind kind);
    const std::array<QString, 4>& SourceNames() const { return SourceNames_; }

    // ---- The data set ----
    // The work is saved as a set of one stem: a path without ending, to which ".vram" and ".pal"
    // are added. A picture opened names the set after itself (track.png: track.vram, track.pal);
    // a VRAM image opened, or a save under a new name, names it after that.
    static constexpr const char* VRAMEnding = ".vram";
    static constexpr const char* PaletteEnding = ".pal";
    void OpenedPicture(const std::string& path);
    void OpenedSet(const std::string& stem);
    // The stem Save writes to; empty while nothing names one.
    const std::string& Stem() const { return Stem_; }
    // The picture the work came from (absolute); empty when none.
    const std::string& Picture() const { return Picture_; }
    // Replaces the VRAM image and the palette of stem together, or neither (and throws); the work
    // is then saved and the set has that name.
    void SaveSet(const std::string& stem);
    // When the set was last saved in this run; invalid before.
    const QDateTime& LastSaved() const { return LastSaved_; }
    bool SavedAsSet() const { return SavedAsSet_; }
    // The first lines of the question before unsaved work is left: what is unsaved since the last
    // save, or that the work was never saved.
    QString UnsavedText() const;

    // ---- The recovery copy ----
    // While there is unsaved work, a copy of it is kept in the user's state folder, written this
    // long after a change (later changes within it ride along), and removed once the work is
    // saved or discarded.
    static constexpr int RecoveryDelayMs = 2000;
    TRecoveryCopy& Recovery();
    // The window ends and its work was saved or discarded by the user: no copy stays.
    void DiscardRecovery();
    // The window ends without asking (a termination signal): the copy is brought up to date now.
    void KeepRecovery();
    // Takes the work of a copy left by a window that is gone; false when it cannot be read.
    bool Recover(const std::vector<std::uint8_t>& vram, const std::vector<std::uint8_t>& palette,
                 const std::string& picture, const std::string& stem);

  signals:
    // Tile numbers of the map changed (an edit, an undo, a tilemap loaded).
    void CellsChanged();
    // Pixels of tiles changed.
    void TilesChanged();
    // Palette entries changed.
    void PaletteChanged();
    // Everything may have changed (a picture, a fit, a VRAM image with its tilemap).
    void WorkspaceReplaced();
    // A step was recorded, undone or redone, or the history was cleared.
    void HistoryChanged();
    void UnsavedChanged(bool unsaved);
    void NamesChanged();
    // The set was written under Stem().
    void Saved();

  private:
    struct TChanged {
        bool Cells = false;
        bool Tiles = false;
        bool Palette = false;
    };
    static TChanged ChangedBy(const TEdit& edit);
    void Announce(TChanged changed);
    // After the history moved: the unsaved state follows its clean mark.
    void FollowHistory();
    void SetUnsavedState(bool unsaved);

    TMode7Data Data_;
    TEditHistory History_;
    int Stroke = 0;
    bool InStroke = false;
    int Loads_ = 0;
    bool Unsaved_ = false;
    std::array<bool, 2> SavedSinceChange_{}; // by TSavedPart
    std::array<QString, 4> SourceNames_;     // by TSourceKind
    std::array<bool, 2> EverSaved_{};        // by TSavedPart, in this run
    std::string Stem_;
    std::string Picture_;
    QDateTime LastSaved_;
    bool SavedAsSet_ = false;
    void Changed();
    void WriteRecovery();
    std::unique_ptr<TRecoveryCopy> Recovery_;
    QTimer RecoveryTimer;
};
