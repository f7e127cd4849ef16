#pragma once

#include <string>

// Where the settings file lives. An installed program keeps them in the user's configuration folder,
// so that removing the package leaves nothing behind and root's settings never land in /usr/bin. A
// program that is not installed (a build tree, a copied folder) keeps the file beside it first, so
// that a copy that carries its settings with it keeps working; only where that folder cannot be
// written to does the user's configuration folder stand in.

// The per-user settings file: $XDG_CONFIG_HOME/tarnwick/tarnwick.ini, with ~/.config standing in when
// that variable is unset, empty or not an absolute path (such a value is to be ignored). home is the
// user's home folder. Empty when neither gives an absolute folder.
std::string UserSettingsFile(const char* configHome, const std::string& home);

// The same from the environment ($XDG_CONFIG_HOME, $HOME, else the user's entry in the password file).
std::string UserSettingsFile();

// Whether programPath lies in installedBinDir, the folder the build installs programs to. Both are
// compared after resolving links, so that /bin/tarnwick on a merged /usr counts as /usr/bin/tarnwick.
// False when either cannot be resolved (nothing installed there, an empty name).
bool RunsFromInstalledFolder(const std::string& programPath, const std::string& installedBinDir);

// The settings file to use: for an installed program, perUser always. Otherwise besideProgram when anything
// of that name is there already (an unreadable file must stop the start, not be passed over) or when its
// folder can be written to; otherwise perUser, whose folder is created (only for the user) when it is
// missing. A folder that cannot be created is left to the save at shutdown to report. Without a perUser file,
// besideProgram it is. The folder of perUser is created (only for the user) whenever that file is chosen.
std::string ChooseSettingsFile(const std::string& besideProgram, const std::string& perUser, bool installed);
