#pragma once

#include "UMode7Data.h"

#include <QDateTime>
#include <QString>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

// The recovery copy of one window's unsaved work, in the user's state folder
// ($XDG_STATE_HOME/tarnwick, else ~/.local/state/tarnwick): the VRAM image and the palette as a save
// writes them, and what the work was on. Copies are written whole and renamed into place off the
// interface's thread, so that a crash or a kill at any moment leaves the last complete one.
//
// Each window's copy has a name of its own and a lock file that its window holds for as long as it
// lives, so that two windows keep two copies and a start only offers copies nobody holds.
class TRecoveryCopy {
  public:
    // What a copy holds.
    struct TContents {
        std::string Picture; // the picture the work came from, or empty
        std::string Stem;    // the set it is saved as, or empty
        QDateTime Changed;   // when the work was last changed
        std::vector<std::uint8_t> VRAM;
        std::vector<std::uint8_t> Palette;
    };
    // A copy left by a window that is gone.
    struct TOrphan {
        std::string Path;
        TContents Contents;
    };

    TRecoveryCopy();
    ~TRecoveryCopy();
    TRecoveryCopy(const TRecoveryCopy&) = delete;
    TRecoveryCopy& operator=(const TRecoveryCopy&) = delete;

    // The folder copies live in.
    static std::string Folder();
    // The copies of windows that are gone, newest first; each is locked for this window until it
    // is taken or dropped.
    std::vector<TOrphan> TakeOrphans();
    // Removes an orphan's copy and its lock (recovered or discarded).
    void Drop(const TOrphan& orphan);
    // Lets go of the orphans not dropped, for a later start to offer.
    void ReleaseOrphans();

    // Hands a snapshot of the work to the writer; only the newest one waiting is written. The
    // interface's thread only copies the three tables.
    void Write(const TMode7Data& data, const std::string& picture, const std::string& stem);
    // Removes this window's copy (after the writes handed over before).
    void Remove();
    // Waits until the writer has done what it was handed (for tests and benchmarks).
    void Flush();
    // This window's copy.
    const std::string& Path() const { return Path_; }

    // The bytes of a copy, and a copy read back; nothing for a file that is not a whole copy.
    static std::vector<std::uint8_t> Encode(const TContents& contents);
    static std::optional<TContents> Decode(std::span<const std::uint8_t> bytes);

  private:
    struct TSnapshot {
        std::array<std::uint8_t, TMode7Data::CellCount> Tilemap;
        std::array<std::uint8_t, TMode7Data::TileSlots * TMode7Data::TileBytes> Tiles;
        TPalette Palette;
        std::string Picture;
        std::string Stem;
        QDateTime Changed;
    };
    void Run();
    void EnsureLock();

    std::string Path_;
    std::string LockPath;
    int LockFd = -1;
    std::vector<int> OrphanLocks; // held while an orphan is offered

    std::mutex Mutex;
    std::condition_variable Wake;
    std::condition_variable Idle;
    std::optional<TSnapshot> Pending;
    bool RemovePending = false;
    bool Busy = false;
    bool Stop = false;
    std::thread Worker;
};
