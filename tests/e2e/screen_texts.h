#pragma once
// The program's screen texts as the tests look for them, each once.

#include <string>

namespace ScreenText {

inline const std::string Menu = "Your choice [A/M/Q]: ";
inline const std::string Sorting = "Sorting Security Levels";
inline const std::string Updating = "Updating SECLEVEL.DAT file";
inline const std::string Closing = "Closing SECLEVEL.DAT file -- Original file saved as SECLEVEL.OLD";
inline const std::string Cancelled = " ++ OPERATION CANCELLED BY USER -- NO CHANGES ++ ";
inline const std::string ListQuestion = "SECLEVEL.LST found ... Sort SECLEVEL.DAT to match it? [Y/N]: ";
inline const std::string NotInFormat = "SECLEVEL.LST file is NOT in the correct format - nothing done.";
inline const std::string Restored = "SECLEVEL.DAT restored -- its levels are as they were before";
inline const std::string NoConfiguration = "Unable to locate MAKEWILD.DAT in the DOS path.";
inline const std::string WriteItDown = ">>PLEASE WRITE DOWN THE ERROR INFORMATION<<";
inline const std::string PressAnyKey = " Program will terminate in 5 seconds - or strike any key ";
inline const std::string Title1 =
    " LVLORDER version 0.51ßeta, for Wildcat 4.x BBS data files "; // as the terminal shows it

} // namespace ScreenText
