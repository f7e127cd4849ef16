#pragma once

#include <string>

// Where the settings file lives. The file beside the program comes first, so that a copy that carries
// its settings with it keeps working; an installed program, whose folder the user may not write to,
// keeps them in the user's configuration folder instead.

// The per-user settings file: $XDG_CONFIG_HOME/tarnwick/tarnwick.ini, with ~/.config standing in when
// that variable is unset, empty or not an absolute path (such a value is to be ignored). home is the
// user's home folder. Empty when neither gives an absolute folder.
std::string UserSettingsFile(const char* configHome, const std::string& home);

// The same from the environment ($XDG_CONFIG_HOME, $HOME, else the user's entry in the password file).
std::string UserSettingsFile();

// The settings file to use: besideProgram when anything of that name is there already (an unreadable
// file must stop the start, not be passed over) or when its folder can be written to; otherwise
// perUser, whose folder is created (only for the user) when it is missing. A folder that cannot be
// created is left to the save at shutdown to report. Without a perUser file, besideProgram it is.
std::string ChooseSettingsFile(const std::string& besideProgram, const std::string& perUser);
