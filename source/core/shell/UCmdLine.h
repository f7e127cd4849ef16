#pragma once

#include "UStringLists.h"

#include <string>
#include <vector>

// The program's parameters, taken apart into plain parameters and switches.
//
// Only "/" marks a switch. Its name is the text up to the first "=" with the letters a-z upper-cased
// (nothing else changes case); names are kept once each, sorted by the case-insensitive comparison of
// TStringList. The values after the "=" end at every "," and at every line break (CR, LF or CR LF);
// the empty piece after a final separator is no value. A repeated switch keeps the values of its last
// occurrence.
class TCmdLine {
  public:
    TCmdLine();
    ~TCmdLine();
    TCmdLine(const TCmdLine&) = delete;
    TCmdLine& operator=(const TCmdLine&) = delete;

    // params: the program's parameters without the program itself. An empty parameter ("" on a
    // shell's command line) is a plain parameter like any other.
    void Parse(const std::vector<std::string>& params);

    // Whether the switch name (any letter case) was given.
    bool HasSwitch(const std::string& name) const;

    const std::vector<std::string>& PlainParams() const { return PlainParams_; }
    const TStringList& SwitchNames() const { return SwitchNames_; }
    // Item i holds the values of the switch named by item i of SwitchNames().
    const TStringLists& SwitchValues() const { return SwitchValues_; }

  private:
    std::vector<std::string> PlainParams_;
    TStringLists SwitchValues_;
    TStringList SwitchNames_{true};
};

extern TCmdLine* CmdLine;
