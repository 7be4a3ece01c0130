// The terminal's own description, from terminfo (ncurses' libtinfo): what
// the terminal can do and the sequences the screen is drawn with.

#include "platform/terminal/posix_console_terminfo.h"

#include "platform/terminal/posix_console_internal.h"

#include <term.h>

#include <string_view>

namespace platform::posix_console {

namespace {

// The terminals of the xterm family, by the start of their type's name: all
// take the xterm sequences below, the bright colours (SGR 90-97, 100-107)
// included, whatever their description leaves out.
constexpr std::string_view XtermFamily[] = {"xterm",   "rxvt",  "tmux",      "vte",   "gnome",
                                            "konsole", "putty", "alacritty", "kitty", "foot"};

bool IsXtermLike(std::string_view name) {
    for (std::string_view family : XtermFamily)
        if (name.substr(0, family.size()) == family) return true;
    return false;
}

// A string capability, without its padding ($<...>): the terminals this
// runs on take the bytes as fast as they come.
std::string StringCap(const char* cap) {
    char* s = tigetstr(cap);
    if (s == nullptr || s == reinterpret_cast<char*>(-1)) return {}; // NOLINT(performance-no-int-to-ptr)
    std::string out;
    for (std::string_view rest = s; !rest.empty();) {
        if (rest.substr(0, 2) == "$<") {
            std::size_t end = rest.find('>');
            if (end != std::string_view::npos) {
                rest.remove_prefix(end + 1);
                continue;
            }
        }
        out += rest.front();
        rest.remove_prefix(1);
    }
    return out;
}

void Fallback(std::string& cap, const char* xterm, bool xtermLike) {
    if (cap.empty() && xtermLike) cap = xterm;
}

std::string Expand(const std::string& format, long a, long b) {
    if (format.empty()) return {};
    // tparm takes nine parameters; the unused ones are 0.
    char* s = tparm(format.c_str(), a, b, 0L, 0L, 0L, 0L, 0L, 0L, 0L);
    return s != nullptr ? std::string(s) : std::string();
}

// Each description read is let go once its sequences are copied (a
// hard-copy one is left as the current one even though setupterm fails).
void LetDescriptionGo() {
    if (TERMINAL* described = cur_term) {
        set_curterm(nullptr);
        del_curterm(described);
    }
}

bool IsAnsiRegion(const std::string& region) { return region == "\x1b[%i%p1%d;%p2%dr"; }

} // namespace

TerminalCaps DescribeTerminal(const char* name) {
    TerminalCaps caps;
    if (name == nullptr || *name == '\0') {
        caps.Fault = "TERM is not set";
        return caps;
    }
    caps.Name = name;
    caps.XtermLike = IsXtermLike(caps.Name);
    int err = 0;
    // The descriptor is only asked for its size; nothing is written to it.
    if (setupterm(name, 1, &err) != 0) {
        LetDescriptionGo();
        // 1: described, but as a hard-copy terminal; else not described
        // (or only as a generic type).
        caps.Fault = "TERM=" + caps.Name + (err == 1 ? ": not a screen" : ": unknown type");
        return caps;
    }
    bool hardCopy = tigetflag("hc") > 0 || tigetflag("gn") > 0;
    caps.BackgroundErase = tigetflag("bce") > 0;
    caps.Colors = tigetnum("colors") > 0 ? tigetnum("colors") : 0;
    caps.CursorTo = StringCap("cup");
    caps.RowTo = StringCap("vpa");
    caps.ColumnTo = StringCap("hpa");
    caps.Region = StringCap("csr");
    caps.EraseLine = StringCap("el");
    caps.Clear = StringCap("clear");
    caps.Hide = StringCap("civis");
    caps.Show = StringCap("cnorm");
    caps.Plain = StringCap("sgr0");
    caps.OwnColors = StringCap("op");
    caps.Bold = StringCap("bold");
    caps.Blink = StringCap("blink");
    caps.Reverse = StringCap("rev");
    caps.Fore = StringCap("setaf");
    caps.Back = StringCap("setab");
    caps.SaveCursor = StringCap("sc");
    caps.RestoreCursor = StringCap("rc");
    caps.LineDrawingOn = StringCap("smacs");
    caps.LineDrawingOff = StringCap("rmacs");
    caps.LineDrawingReady = StringCap("enacs");
    caps.LineDrawingChars = StringCap("acsc");
    LetDescriptionGo();

    if (hardCopy || caps.CursorTo.empty() || caps.Clear.empty()) {
        caps.Fault = "TERM=" + caps.Name + ": not a screen";
        return caps;
    }
    bool x = caps.XtermLike;
    Fallback(caps.RowTo, "\x1b[%i%p1%dd", x);
    Fallback(caps.ColumnTo, "\x1b[%i%p1%dG", x);
    Fallback(caps.Region, "\x1b[%i%p1%d;%p2%dr", x);
    Fallback(caps.EraseLine, "\x1b[K", x);
    Fallback(caps.Hide, "\x1b[?25l", x);
    Fallback(caps.Show, "\x1b[?25h", x);
    Fallback(caps.Plain, "\x1b[m", x);
    Fallback(caps.Bold, "\x1b[1m", x);
    Fallback(caps.Blink, "\x1b[5m", x);
    Fallback(caps.Reverse, "\x1b[7m", x);
    Fallback(caps.SaveCursor,
             "\x1b"
             "7",
             x);
    Fallback(caps.RestoreCursor,
             "\x1b"
             "8",
             x);
    caps.Color = caps.Colors >= 8 && !caps.Fore.empty() && !caps.Back.empty() && !caps.Plain.empty();
    caps.Bright = caps.Color && (caps.Colors >= 16 || x);
    return caps;
}

std::string CursorSequence(const TerminalCaps& caps, int row, int column) {
    return Expand(caps.CursorTo, row - 1, column - 1);
}

std::string RowSequence(const TerminalCaps& caps, int row) { return Expand(caps.RowTo, row - 1, 0); }

std::string ColumnSequence(const TerminalCaps& caps, int column) { return Expand(caps.ColumnTo, column - 1, 0); }

std::string RegionSequence(const TerminalCaps& caps, int top, int bottom) {
    return Expand(caps.Region, top - 1, bottom - 1);
}

std::string WholeRegionSequence(const TerminalCaps& caps, int rows) {
    if (caps.Region.empty()) return {};
    // Without rows, the ANSI form is the whole screen at whatever size.
    if (IsAnsiRegion(caps.Region)) return "\x1b[r";
    return Expand(caps.Region, 0, rows - 1);
}

std::string PenSequence(const TerminalCaps& caps, int fore, int back, bool color) {
    bool blink = (fore & 16) != 0;
    fore &= 15;
    back &= 7;
    bool colored = color && caps.Color;
    std::string seq = colored ? caps.Plain : OwnPenSequence(caps);
    if (colored) {
        int f = AnsiColorForPc(fore);
        if (f >= 8 && !caps.Bright) {
            seq += caps.Bold;
            f -= 8;
        }
        if (blink) seq += caps.Blink;
        if (f >= 8 && caps.Colors < 16)
            seq += "\x1b[" + std::to_string(90 + f - 8) + "m"; // the xterm family's bright colours
        else
            seq += Expand(caps.Fore, f, 0);
        seq += Expand(caps.Back, AnsiColorForPc(back), 0);
    } else {
        if (back != 0 && fore < back) seq += caps.Reverse;
        if (fore >= 8) seq += caps.Bold;
        if (blink) seq += caps.Blink;
    }
    return seq;
}

std::string OwnPenSequence(const TerminalCaps& caps) {
    // sgr0 ends every attribute; op the colours, where sgr0 might leave them.
    std::string seq = caps.Plain;
    if (caps.Color) seq += caps.OwnColors;
    return seq;
}

} // namespace platform::posix_console
