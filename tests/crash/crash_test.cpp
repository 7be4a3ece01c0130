// SECLEVEL.DAT is whole at every instant of a run, whatever ends the run.
//
// The real program sorts a board of a thousand levels ([A] at the menu, every
// pause cut short by a key typed ahead) under ptrace, and is stopped at a
// chosen system call: killed there with SIGKILL, or sent one of the signals a
// terminal program gets from outside and left to end as it will. Afterwards
// SECLEVEL.DAT must be there and be byte for byte either the original or the
// sorted result, never missing, short or a mixture. The board starts with a
// SECLEVEL.OLD of a run before (Y agrees to its replacement): while
// SECLEVEL.DAT is the original, SECLEVEL.OLD is that previous backup; once
// it is the sorted result, SECLEVEL.OLD is the original, or still the
// previous backup with the original kept as SECLEVEL.OL$ (the next run
// finishes the move). After a signal the program must have ended
// (exit status 128 + the signal, also once the job is done; 0 only for
// SIGPIPE then, or a signal at the exit call itself) with the terminal back
// in its normal modes. After a kill, another program saves SECLEVEL.DAT as a
// new file of the same bytes and a --sort runs: the previous backup must
// outlive a job that had not stood.
//
// The points are spread evenly over a run left alone, and every call that
// renames, links, unlinks, syncs, truncates or creates a file is a point
// twice: just before it and just after it. The short form runs in the test
// command; LVLORDER_CRASH_POINTS=full (scripts/crash-test) takes 200 points
// and ten of each signal, LVLORDER_CRASH_POINTS=<n> n points.

#include "crash/traced_run.h"
#include "e2e/level_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "board_files.h"

namespace {

using crash::RunTraced;
using crash::TracedRun;
using crash::TraceOptions;
namespace fs = std::filesystem;

constexpr int RecordSize = 411; // 250 conferences and 100 file areas
constexpr int LevelCount = 1000;
// Y to the question about the previous SECLEVEL.OLD, [A] at the menu, then
// a key for every pause (and some to spare).
const std::string TypedKeys = "YA" + std::string(12, ' ');

const std::vector<int> Signals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};

// A fresh empty directory, removed with all it holds when the value goes.
class Directory {
public:
    Directory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/lvlorder-crash-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~Directory() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(File(name), std::ios::binary | std::ios::trunc) << bytes;
    }
    std::optional<std::string> Read(const std::string& name) const {
        std::ifstream in(File(name), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

// The pristine board, what a run should make of it, and a run left alone.
struct Reference {
    Directory Pristine;
    std::string Original;                              // SECLEVEL.DAT as made
    std::string Sorted;                                // the records in name order
    std::string PreviousOld;                           // SECLEVEL.OLD as a run before left it
    std::vector<int> SortedOrder;                      // original record numbers, in name order
    std::unordered_map<std::string, int> RecordNumber; // a record's bytes -> its original number
    TracedRun Alone;                                   // the run with nothing sent
    std::optional<std::string> AloneDat, AloneOld;

    long Syscalls() const { return static_cast<long>(Alone.Entries.size()); }
    // The run left alone sorted the board: the points can be trusted.
    bool Sound() const {
        return Alone.Started && !Alone.TimedOut && Alone.Exited && Alone.ExitCode == 0 && AloneDat == Sorted &&
               Syscalls() > 0;
    }
};

TraceOptions Options(const Directory& board) {
    TraceOptions o;
    o.Program = LVLORDER_BINARY;
    o.Cwd = board.Path();
    o.SetEnv = {{"PATH", board.Path()}};
    o.TypedKeys = TypedKeys;
    return o;
}

void CopyBoard(const Directory& from, const Directory& to) {
    for (const char* name : {"MAKEWILD.DAT", "SECLEVEL.DAT", "SECLEVEL.OLD"})
        fs::copy_file(from.File(name), to.File(name), fs::copy_options::overwrite_existing);
}

const Reference& Ref() {
    static const Reference* made = [] {
        auto* r = new Reference;
        const std::vector<std::string> names = e2e::ManyNames(LevelCount);
        MakewildFields fields;
        fields.BoardName = "Crash Test Board";
        r->Pristine.Write("MAKEWILD.DAT", AsText(MakewildFile(fields)));
        r->Original = AsText(LevelFile(names, RecordSize));
        r->Pristine.Write("SECLEVEL.DAT", r->Original);
        r->PreviousOld = AsText(LevelFile({"Before", "The", "Last", "Run"}, RecordSize));
        r->Pristine.Write("SECLEVEL.OLD", r->PreviousOld);

        r->SortedOrder = e2e::NameOrder(names); // all the names differ
        r->Sorted = e2e::Records(r->Original, r->SortedOrder, RecordSize);
        for (int n = 0; n < LevelCount; ++n)
            r->RecordNumber.emplace(r->Original.substr(static_cast<std::size_t>(n) * RecordSize, RecordSize), n);

        Directory board;
        CopyBoard(r->Pristine, board);
        r->Alone = RunTraced(Options(board));
        r->AloneDat = board.Read("SECLEVEL.DAT");
        r->AloneOld = board.Read("SECLEVEL.OLD");
        return r;
    }();
    return *made;
}

// What a file held, told without printing records: "missing", "the original
// (411000 bytes)", or its length and which record stands at each place.
std::string Describe(const std::optional<std::string>& file) {
    const Reference& r = Ref();
    if (!file) return "missing";
    const std::string size = std::to_string(file->size()) + " bytes";
    if (*file == r.Original) return "the original (" + size + ")";
    if (*file == r.Sorted) return "the sorted result (" + size + ")";
    if (file->empty()) return "empty (0 bytes)";

    // Each place: 's' the sorted result's record there, 'o' the original's
    // record there, 'r' another record of the original, '?' no record. A
    // record that stands in the same place in both goes with its neighbours.
    const std::size_t places = file->size() / RecordSize;
    std::string kinds(places, '?');
    for (std::size_t at = 0; at < places; ++at) {
        auto found = r.RecordNumber.find(file->substr(at * RecordSize, RecordSize));
        if (found == r.RecordNumber.end()) continue;
        const int n = found->second;
        const bool sorted = at < r.SortedOrder.size() && n == r.SortedOrder[at];
        const bool original = n == static_cast<int>(at);
        kinds[at] = sorted && original ? 'b' : sorted ? 's' : original ? 'o' : 'r';
    }
    for (std::size_t at = 0; at < places; ++at) {
        if (kinds[at] != 'b') continue;
        char neighbour = at > 0 ? kinds[at - 1] : 'b';
        for (std::size_t next = at + 1; (neighbour != 's' && neighbour != 'o') && next < places; ++next)
            if (kinds[next] != 'b') neighbour = kinds[next];
        kinds[at] = neighbour == 'o' ? 'o' : 's';
    }
    struct Span {
        char Kind;
        std::size_t First, Last;
    };
    std::vector<Span> spans;
    for (std::size_t at = 0; at < places; ++at) {
        if (!spans.empty() && spans.back().Kind == kinds[at])
            spans.back().Last = at;
        else
            spans.push_back({kinds[at], at, at});
    }
    std::ostringstream out;
    out << size << ":";
    const std::size_t shown = 6;
    for (std::size_t i = 0; i < spans.size() && i < shown; ++i) {
        const Span& s = spans[i];
        out << (i ? "," : "") << " place" << (s.First == s.Last ? " " : "s ") << s.First;
        if (s.Last != s.First) out << "-" << s.Last;
        out << (s.Kind == 's'   ? " as sorted"
                : s.Kind == 'o' ? " as the original"
                : s.Kind == 'r' ? " other records"
                                : " no record");
    }
    if (spans.size() > shown) out << ", ... (" << spans.size() - shown << " more spans)";
    if (std::size_t rest = file->size() % RecordSize) out << ", then " << rest << " bytes of a record";
    return out.str();
}

struct Point {
    long At;            // the system call entry, as counted in the run left alone
    int Signal;         // SIGKILL, or a signal the program is left to handle
    long Change = 0;    // > 0: at the Change-th call that changes the files instead
    bool After = false; // and then at the call just after it
};

// Evenly over the run left alone, first and last call included.
std::vector<long> Spread(long count, long syscalls) {
    std::vector<long> at;
    if (syscalls <= 0 || count <= 0) return at;
    if (count == 1) return {1};
    for (long i = 0; i < count; ++i) at.push_back(1 + i * (syscalls - 1) / (count - 1));
    return at;
}

long EvenPoints() {
    const char* setting = std::getenv("LVLORDER_CRASH_POINTS");
    if (setting == nullptr || *setting == '\0') return 12;
    if (std::string(setting) == "full") return 200;
    long n = std::atol(setting);
    return n > 0 ? n : 12;
}

bool FullForm() {
    const char* setting = std::getenv("LVLORDER_CRASH_POINTS");
    return setting != nullptr && *setting != '\0' && std::string(setting) != "short";
}

// The kill points: spread evenly, and every call that changes the files, just
// before it and just after it.
// These are counted by their order among the changes, which is the same in
// every run, while the other calls vary a little (the timed waits).
std::vector<Point> KillPoints() {
    const Reference& r = Ref();
    std::vector<Point> points;
    std::set<long> taken;
    long change = 0;
    for (long n = 1; n <= r.Syscalls(); ++n) {
        if (!crash::ChangesFiles(r.Alone.Entries[static_cast<std::size_t>(n - 1)])) continue;
        ++change;
        points.push_back({n, SIGKILL, change, false});
        taken.insert(n);
        if (n < r.Syscalls()) {
            points.push_back({n + 1, SIGKILL, change, true});
            taken.insert(n + 1);
        }
    }
    for (long n : Spread(EvenPoints(), r.Syscalls()))
        if (taken.insert(n).second) points.push_back({n, SIGKILL});
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.At < b.At; });
    return points;
}

long ChangeCount() {
    long count = 0;
    for (const crash::SyscallEntry& e : Ref().Alone.Entries) count += crash::ChangesFiles(e);
    return count;
}

// Each signal at points spread over the whole run; the signals take turns
// along one even spread, so that no two land on the same call. And SIGTERM,
// SIGINT and SIGHUP at each of the last calls that change the files (the
// put in place, the syncs, the move of the original), where the job is as
// good as done: the run must still end with the stop's status.
std::vector<Point> SignalPoints() {
    const long each = FullForm() ? 10 : 2;
    const long count = each * static_cast<long>(Signals.size());
    std::vector<long> at = Spread(count, Ref().Syscalls());
    std::vector<Point> points;
    for (std::size_t i = 0; i < at.size(); ++i) points.push_back({at[i], Signals[i % Signals.size()]});
    const long changes = ChangeCount();
    const int late[] = {SIGTERM, SIGINT, SIGHUP};
    for (long back = 0; back < 6 && back < changes; ++back)
        points.push_back({0, late[back % 3], changes - back, false});
    return points;
}

// The next run after a kill, once another program has saved SECLEVEL.DAT as
// a new file of the same bytes (cp SECLEVEL.DAT t && mv t SECLEVEL.DAT): a
// --sort without --replace-old. What the killed run left is taken for its own
// only where its job note proves it: the previous backup outlives a job that
// had not stood; one that stood is finished, or what it left refused.
void NextRunAfterASave(const Directory& board, const std::string& dat, std::vector<std::string>& faults) {
    const Reference& r = Ref();
    const bool stood = dat == r.Sorted;
    board.Write("t", dat);
    fs::rename(board.File("t"), board.File("SECLEVEL.DAT"));
    const std::string command =
        std::string(LVLORDER_BINARY) + " --board '" + board.Path() + "' --sort </dev/null >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::optional<std::string> after = board.Read("SECLEVEL.DAT");
    const std::optional<std::string> old = board.Read("SECLEVEL.OLD");
    if (after != r.Original && after != r.Sorted)
        faults.push_back("after the next run SECLEVEL.DAT " + Describe(after));
    if (!stood && old != r.PreviousOld)
        faults.push_back("after a save and the next run (status " + std::to_string(WEXITSTATUS(status)) +
                         "), the previous SECLEVEL.OLD is gone: " + Describe(old));
    if (stood && old != r.Original && old != r.PreviousOld)
        faults.push_back("after a save and the next run, SECLEVEL.OLD " + Describe(old));
}

// What is wrong with the board and the run after one point; empty when nothing.
std::vector<std::string> Faults(const Point& point, const TracedRun& run, const Directory& board) {
    const Reference& r = Ref();
    std::vector<std::string> faults;
    if (!run.Started) return {"not started: " + run.StartFault};
    if (run.TimedOut) faults.push_back("the run did not end (" + std::to_string(run.Entries.size()) + " calls)");
    const std::optional<std::string> dat = board.Read("SECLEVEL.DAT");
    const std::optional<std::string> old = board.Read("SECLEVEL.OLD");
    const std::optional<std::string> kept = board.Read("SECLEVEL.OL$");
    const bool whole = dat == r.Original || dat == r.Sorted;
    if (!whole) faults.push_back("SECLEVEL.DAT " + Describe(dat));
    if (dat == r.Original && old != r.PreviousOld)
        faults.push_back("SECLEVEL.DAT the original, SECLEVEL.OLD not the previous backup: " + Describe(old));
    if (dat == r.Sorted && old != r.Original && !(old == r.PreviousOld && kept == r.Original))
        faults.push_back("SECLEVEL.DAT sorted, SECLEVEL.OLD " +
                         (old == r.PreviousOld ? std::string("the previous backup") : Describe(old)) +
                         " and SECLEVEL.OL$ " + Describe(kept));

    if (!run.SignalSent) {
        // The run was shorter than the one left alone and ended before the point.
        if (!run.Exited || run.ExitCode != 0)
            faults.push_back("ended before the point: " + run.Ending());
        else if (dat != r.Sorted)
            faults.push_back("ended before the point with exit 0, SECLEVEL.DAT not sorted");
    } else if (point.Signal == SIGKILL) {
        if (!run.TimedOut && (run.Exited || run.TermSignal != SIGKILL)) faults.push_back(run.Ending());
    } else {
        // Exit 0 only for the end of a reader (SIGPIPE) once the job was
        // done, or a signal at the process's very end (its exit call): any
        // other stop gives its status, also after the job.
        const bool atTheEnd =
            crash::SyscallName(run.Entries[static_cast<std::size_t>(run.SignalledAt - 1)].Number) == "exit_group";
        const bool byTheSignal = run.Exited ? run.ExitCode == 128 + point.Signal ||
                                                  (run.ExitCode == 0 && (point.Signal == SIGPIPE || atTheEnd))
                                            : run.TermSignal == point.Signal;
        if (!run.TimedOut && !byTheSignal) faults.push_back(run.Ending());
        if (run.Exited && run.ExitCode == 0 && whole && dat != r.Sorted)
            faults.push_back("exit 0 but SECLEVEL.DAT is the original");
    }
    if (point.Signal != SIGKILL && !run.ModesCooked()) faults.push_back("terminal left raw");
    if (point.Signal == SIGKILL && whole) NextRunAfterASave(board, *dat, faults);
    return faults;
}

struct Figures {
    long Points = 0, Runs = 0, Failures = 0;
    double Seconds = 0;
    std::vector<std::string> Lines; // one per failed point
};

// Runs each point on a fresh copy of the board, a few at a time.
Figures RunPoints(const std::vector<Point>& points) {
    const Reference& r = Ref();
    Figures figures;
    figures.Points = static_cast<long>(points.size());
    auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines(points.size());
    std::atomic<std::size_t> next{0};
    std::atomic<long> runs{0};
    const long changes = ChangeCount();
    auto worker = [&] {
        for (std::size_t i = next++; i < points.size(); i = next++) {
            const Point& p = points[i];
            Directory board;
            CopyBoard(r.Pristine, board);
            TraceOptions o = Options(board);
            if (p.Change > 0) {
                o.StopAtChange = p.Change;
                o.StopAfterChange = p.After;
            } else {
                o.StopAt = p.At;
            }
            o.Signal = p.Signal;
            TracedRun run = RunTraced(o);
            ++runs;
            std::vector<std::string> faults = Faults(p, run, board);
            if (faults.empty()) continue;
            std::ostringstream line;
            line << "point " << p.At << "/" << r.Syscalls() << " (" << crash::SignalName(p.Signal);
            if (run.SignalSent) {
                const long number = run.Entries[static_cast<std::size_t>(run.SignalledAt - 1)].Number;
                line << " at call " << run.SignalledAt << ", " << crash::SyscallName(number) << " (" << number << ")";
            } else
                line << " never sent: the run made " << run.Entries.size() << " calls";
            if (p.Change > 0) {
                long changeAt = p.After ? p.At - 1 : p.At;
                line << (p.After ? ", just after" : ",") << " file change " << p.Change << " of " << changes;
                if (p.After)
                    line << " (" << crash::SyscallName(r.Alone.Entries[static_cast<std::size_t>(changeAt - 1)].Number)
                         << ")";
            }
            line << "; " << run.Ending() << "):";
            for (std::size_t f = 0; f < faults.size(); ++f) line << (f ? ";" : "") << " " << faults[f];
            lines[i] = line.str();
        }
    };
    // Each run keeps the program and its tracer busy in turn: about one core.
    const char* jobsSetting = std::getenv("LVLORDER_CRASH_JOBS");
    unsigned jobs = jobsSetting ? static_cast<unsigned>(std::max(1, std::atoi(jobsSetting)))
                                : std::max(1u, std::min(2u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (unsigned j = 1; j < jobs; ++j) threads.emplace_back(worker);
    worker(); // the test's own thread takes a share too
    for (std::thread& t : threads) t.join();
    figures.Runs = runs;
    for (std::string& line : lines)
        if (!line.empty()) figures.Lines.push_back(std::move(line));
    figures.Failures = static_cast<long>(figures.Lines.size());
    figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return figures;
}

void Report(const char* what, const Figures& f) {
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(1);
    line << what << ": " << f.Points << " points tried, " << f.Runs << " runs, " << f.Failures << " failures, "
         << f.Seconds << " s (a run left alone: " << Ref().Syscalls() << " system calls, " << Ref().Alone.Seconds
         << " s)";
    std::cout << "[ figures  ] " << line.str() << std::endl;
    ::testing::Test::RecordProperty("figures", line.str());
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += "  " + line + "\n";
    return all;
}

TEST(Crash, ARunLeftAloneSortsTheBoardAndRestoresTheTerminal) {
    const Reference& r = Ref();
    ASSERT_TRUE(r.Alone.Started) << r.Alone.StartFault;
    EXPECT_TRUE(r.Alone.KeysTyped) << "the program never put the terminal in raw mode";
    EXPECT_FALSE(r.Alone.TimedOut) << "the run did not end by itself";
    EXPECT_EQ(r.Alone.Ending(), "exit 0");
    EXPECT_TRUE(r.Alone.ModesCooked());
    EXPECT_NE(r.Alone.Output.find("Closing SECLEVEL.DAT file"), std::string::npos) << "the sort was not chosen";
    // The result worked out from the names is the program's own.
    EXPECT_EQ(r.Sorted.size(), r.Original.size());
    EXPECT_NE(r.Sorted, r.Original);
    EXPECT_TRUE(r.AloneDat == r.Sorted) << "SECLEVEL.DAT " << Describe(r.AloneDat);
    EXPECT_TRUE(r.AloneOld == r.Original) << "SECLEVEL.OLD " << Describe(r.AloneOld);
    // The points can only be spread over a run of many calls.
    EXPECT_GT(r.Syscalls(), 2 * LevelCount);
}

TEST(Crash, SecLevelDatIsWholeWhereverAKillEndsTheRun) {
    ASSERT_TRUE(Ref().Sound()) << "the run left alone did not sort the board";
    Figures f = RunPoints(KillPoints());
    Report("SIGKILL", f);
    EXPECT_EQ(f.Runs, f.Points);
    EXPECT_EQ(f.Failures, 0) << f.Failures << " of " << f.Points << " points failed:\n" << Joined(f.Lines);
}

TEST(Crash, SecLevelDatIsWholeAndTheTerminalRestoredWhateverSignalEndsTheRun) {
    ASSERT_TRUE(Ref().Sound()) << "the run left alone did not sort the board";
    Figures f = RunPoints(SignalPoints());
    Report("signals", f);
    EXPECT_EQ(f.Runs, f.Points);
    EXPECT_EQ(f.Failures, 0) << f.Failures << " of " << f.Points << " points failed:\n" << Joined(f.Lines);
}

} // namespace
