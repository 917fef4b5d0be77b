// How Cantora and Cuelist cope with a library of 100,000 songs. Every figure
// is the median of several runs, given as a ratio to a plain baseline timed
// in the same run, so that a busy machine moves both sides alike. Start-up
// is also taken with a catalogue ten times that size, and the player's
// memory over a hundred songs played back to back (cantora-soak), and the
// processor time that a changed key costs (cantora-key-cpu).
//
// The rebuild's system calls on the catalogue's files are counted once, under
// strace, per 1,000 files.
//
//   library_scale --probe <cantora-startup-probe> --rebuild <cuelist-rebuild> --soak <cantora-soak>
//                 --key-cpu <cantora-key-cpu>
#include "BenchSupport.h"
#include "CatalogueSyscalls.h"

#include "catalogue/SongList.h"
#include "platform/TListView.h"
#include "player/windows/SongCatalogue.h"
#include "player/windows/UFormSong.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int SongCount = 100000;
constexpr int BigSongCount = 1000000; // a catalogue only: no VIDEO tree
constexpr int TopFolders = 10;
constexpr int SubFolders = 100; // in each top folder: 1,000 folders of songs
// Start-up with the big catalogue takes seconds a run; fewer runs keep the
// whole benchmark within minutes.
constexpr int StartUpRuns = 7;
constexpr int BigStartUpRuns = 5;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "library_scale: %s\n", what.c_str());
    std::exit(1);
}

// ---- the library -----------------------------------------------------------

// A fixed sequence, so that every run measures the same library.
class Random final
{
public:
    std::uint32_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return std::uint32_t(m_state >> 32);
    }
    template<size_t N>
    const char *pick(const char *const (&words)[N]) { return words[next() % N]; }

private:
    std::uint64_t m_state = 0x9E3779B97F4A7C15ull;
};

const char *const Artists[] = {
    "Bee Gees", "ABBA", "Adele", "Queen", "Whitney Houston", "Elton John", "Celine Dion", "Bon Jovi",
    "The Beatles", "Frank Sinatra", "Madonna", "Michael Jackson", "Taylor Swift", "Ed Sheeran",
    "Bruno Mars", "Lady Gaga", "Billy Joel", "Cyndi Lauper", "Dolly Parton", "Lionel Richie",
    "Stevie Wonder", "Mariah Carey", "Westlife", "Backstreet Boys", "Spice Girls", "Coldplay",
};
const char *const Words[] = {
    "Love", "Heart", "Night", "Dancing", "Queen", "Forever", "Tonight", "Baby", "Dreams", "Sweet",
    "Summer", "Rain", "Fire", "Home", "Yesterday", "Angel", "Wonderful", "World", "Stay", "Alive",
    "Without", "You", "My", "Way", "Hello", "Again", "Little", "Star", "Blue", "Moon", "Believe",
    "Crazy", "Time", "After", "Never", "Gonna", "Give", "Up", "Shine", "Together", "Memories",
};
const char *const ThaiArtists[] = {
    "คาราบาว", "ปาล์มมี่", "บอดี้สแลม", "ตูน", "เบิร์ด ธงไชย", "ไมค์ ภิรมย์พร", "ต่าย อรทัย", "พงษ์สิทธิ์",
};
const char *const ThaiWords[] = {
    "คู่คอง", "รัก", "เธอ", "ใจ", "คิดถึง", "ฝน", "ทะเล", "ดาว", "คืนนี้", "หัวใจ", "ลืม", "ฉัน",
    "สัญญา", "ความรัก", "เพลง", "บ้าน", "ทุ่ง", "นา", "ยิ้ม", "น้ำตา",
};
const char *const Extensions[] = {".mp4", ".avi", ".mkv", ".mpg"};

// A karaoke file name of about 40 characters: number, artist, title; one
// song in ten is Thai.
std::string songName(Random &random, int number)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%05d ", number);
    std::string name = prefix;
    const bool thai = random.next() % 10 == 0;
    name += thai ? random.pick(ThaiArtists) : random.pick(Artists);
    name += " - ";
    // Thai letters are three bytes of UTF-8 each, so count characters.
    auto characters = [](const std::string &s) {
        size_t n = 0;
        for (unsigned char c : s)
            n += (c & 0xC0) != 0x80;
        return n;
    };
    const size_t target = 32 + random.next() % 6;
    bool first = true;
    while (characters(name) < target) {
        if (!first)
            name += ' ';
        name += thai ? random.pick(ThaiWords) : random.pick(Words);
        first = false;
    }
    name += random.pick(Extensions);
    return name;
}

struct Library {
    QString root;
    std::string songsFolder;  // VIDEO's parent: where Cuelist rebuilds
    std::string fullList;     // the 100,000-line catalogue
    std::string bigList;      // the 1,000,000-line catalogue
    std::string emptyList;    // a catalogue of zero bytes
    qint64 fullListBytes = 0;
    qint64 bigListBytes = 0;
};

void makeFolder(const std::string &path)
{
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        fail("cannot make " + path + ": " + std::strerror(errno));
}

// The catalogue that Cuelist would write for songCount songs in 1,000
// folders two levels deep; returns its size in bytes. With a video folder
// named, the empty song files are made there too.
qint64 writeCatalogue(const std::string &fileName, int songCount, const std::string &video)
{
    const int songsPerFolder = songCount / (TopFolders * SubFolders);
    std::ofstream out(fileName, std::ios::binary);
    std::string line;
    qint64 bytes = 0;
    Random random;
    if (!video.empty())
        makeFolder(video);
    int number = 0;
    for (int top = 0; top < TopFolders; ++top) {
        const std::string topName = "Disc " + std::to_string(top + 1);
        if (!video.empty())
            makeFolder(video + '/' + topName);
        for (int sub = 0; sub < SubFolders; ++sub) {
            const std::string subName = "Volume " + std::to_string(sub + 1);
            const std::string folder = video + '/' + topName + '/' + subName;
            if (!video.empty())
                makeFolder(folder);
            for (int song = 0; song < songsPerFolder; ++song) {
                const std::string name = songName(random, ++number);
                if (!video.empty()) {
                    const int fd =
                        ::open((folder + '/' + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                    if (fd < 0)
                        fail("cannot make a song file: " + std::string(std::strerror(errno)));
                    ::close(fd);
                }
                line = name + ";.\\VIDEO\\" + topName + '\\' + subName + '\\' + name + "\r\n";
                out.write(line.data(), std::streamsize(line.size()));
                bytes += qint64(line.size());
            }
        }
    }
    if (!out.flush())
        fail("cannot write " + fileName);
    return bytes;
}

// The VIDEO tree of empty files and the catalogue that Cuelist would write
// for it, the big catalogue of the same kind of names, and an empty one,
// each in its own folder with its own Songs.list.
Library makeLibrary(const QString &root)
{
    Library library;
    library.root = root;
    const std::string base = QFile::encodeName(root).toStdString();
    library.songsFolder = base + "/library";
    const std::string fullFolder = base + "/full";
    const std::string bigFolder = base + "/big";
    const std::string emptyFolder = base + "/empty";
    for (const std::string &folder : {library.songsFolder, fullFolder, bigFolder, emptyFolder})
        makeFolder(folder);
    library.fullList = fullFolder + "/Songs.list";
    library.bigList = bigFolder + "/Songs.list";
    library.emptyList = emptyFolder + "/Songs.list";

    library.fullListBytes = writeCatalogue(library.fullList, SongCount, library.songsFolder + "/VIDEO");
    library.bigListBytes = writeCatalogue(library.bigList, BigSongCount, std::string());
    std::ofstream(library.emptyList, std::ios::binary).flush();
    return library;
}

// ---- child processes -------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int out = -1; // the read end of its stdout, when piped
};

// Starts a program in a folder; its stdout goes to a pipe, or to a file when
// one is named; its stderr to the log.
Child spawn(const std::vector<std::string> &argv, const std::string &folder, const std::string &outFile,
            const std::string &logFile)
{
    int pipeEnds[2] = {-1, -1};
    if (outFile.empty() && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        fail("pipe failed");
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0)
        fail("fork failed");
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        if (::chdir(folder.c_str()) != 0)
            ::_exit(126);
        const int out = outFile.empty() ? pipeEnds[1]
                                        : ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (out < 0 || log < 0 || ::dup2(out, 1) < 0 || ::dup2(log, 2) < 0)
            ::_exit(126);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (outFile.empty())
        ::close(pipeEnds[1]);
    return Child{pid, pipeEnds[0]};
}

// Waits for the child; returns the processor time it used (user and system),
// which a busy machine disturbs less than the wall-clock time.
double waitFor(const Child &child, const std::string &what, const std::string &logFile)
{
    int status = 0;
    struct rusage usage {};
    if (::wait4(child.pid, &status, 0, &usage) != child.pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(what + " failed; see " + logFile);
    auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reads the child's stdout up to the end of a line.
std::string readLine(int fd)
{
    std::string line;
    char c;
    while (::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// ---- the figures -----------------------------------------------------------

struct Figure {
    std::string name;
    std::string key;
    double ours = 0;      // median
    double baseline = 0;  // median
    std::string unit;
    double ratio() const { return baseline > 0 ? ours / baseline : 0; }
};

// Runs each side in turn, so that both see the same moments of a busy machine.
std::pair<double, double> alternate(int runs, const std::function<double()> &ours, const std::function<double()> &baseline)
{
    std::vector<double> a, b;
    ours();
    baseline(); // warm the caches; not counted
    for (int run = 0; run < runs; ++run) {
        a.push_back(ours());
        b.push_back(baseline());
    }
    return {median(a), median(b)};
}

// Plain C++: the whole file split into lines and the lines into fields,
// the first two of each line kept.
size_t plainSplit(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    std::vector<std::pair<std::string, std::string>> rows;
    std::vector<std::string> fields;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        fields.clear();
        size_t start = 0;
        while (start <= line.size()) {
            size_t end = line.find(';', start);
            if (end == std::string::npos)
                end = line.size();
            if (end > start)
                fields.emplace_back(line, start, end - start);
            start = end + 1;
        }
        rows.emplace_back(fields.size() > 0 ? std::move(fields[0]) : std::string(),
                          fields.size() > 1 ? std::move(fields[1]) : std::string());
    }
    return rows.size();
}

// A list view set up as the search window sets up its own.
std::unique_ptr<TListView> songListView()
{
    auto view = std::make_unique<TListView>();
    view->addColumn(QStringLiteral("Song Name"), 850);
    view->addColumn(QStringLiteral("Song Path"), 0);
    view->setModel(new Catalogue::SongList(view.get()));
    view->resize(912, 241);
    return view;
}

Figure catalogueLoad(const Library &library)
{
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(library.fullList));
    auto ours = [&] {
        auto view = songListView();
        const auto start = Clock::now();
        LoadSongList(view.get(), fileName);
        // The view takes in the new rows on the next pass of the event loop.
        QCoreApplication::processEvents();
        const double seconds = secondsSince(start);
        const int rows = SongListOf(view.get()).rows().count();
        if (rows != SongCount)
            fail("the catalogue loaded " + std::to_string(rows) + " rows");
        return seconds;
    };
    auto baseline = [&] {
        const auto start = Clock::now();
        const size_t rows = plainSplit(library.fullList);
        const double seconds = secondsSince(start);
        if (rows != size_t(SongCount))
            fail("the plain split read " + std::to_string(rows) + " lines");
        return seconds;
    };
    const auto [a, b] = alternate(7, ours, baseline);
    return Figure{"catalogue load (100,000 lines)", "load", a * 1000, b * 1000, "ms"};
}

Figure worstCaseSearch(const Library &library)
{
    auto view = songListView();
    LoadSongList(view.get(), QFile::decodeName(QByteArray::fromStdString(library.fullList)));
    QStringList list;
    const Catalogue::SongRows &songs = SongListOf(view.get()).rows();
    for (int row = 0; row < songs.count(); ++row)
        list << songs.caption(row);
    const QStringList &captions = list;
    // Words of the library, so that partial matches happen all along.
    const QString text = QStringLiteral("sweet dreamz");

    constexpr int Repeats = 10; // each run searches this often, for a measurable time
    auto ours = [&] {
        const auto start = Clock::now();
        int found = -1;
        for (int i = 0; i < Repeats; ++i)
            found = std::max(found, FindSongItem(view.get(), text, 1));
        const double seconds = secondsSince(start);
        if (found != -1)
            fail("the search text matched a row");
        return seconds / Repeats;
    };
    auto baseline = [&] {
        const auto start = Clock::now();
        int found = -1;
        for (int i = 0; i < Repeats; ++i) {
            for (qsizetype row = 0; row < captions.size(); ++row) {
                if (captions[row].contains(text, Qt::CaseInsensitive)) {
                    found = int(row);
                    break;
                }
            }
        }
        const double seconds = secondsSince(start);
        if (found != -1)
            fail("the search text matched a row");
        return seconds / Repeats;
    };
    const auto [a, b] = alternate(9, ours, baseline);
    return Figure{"worst-case search (no match)", "search", a * 1000, b * 1000, "ms"};
}

struct StartUp {
    double seconds = 0;
    double cpuSeconds = 0; // the probe's own processor time until its windows exist
    long rssKiB = 0;
};

StartUp startUp(const std::string &probe, const std::string &catalogue, const std::string &log)
{
    const std::string folder = catalogue.substr(0, catalogue.rfind('/'));
    const auto start = Clock::now();
    const Child child = spawn({probe}, folder, std::string(), log);
    const std::string ready = readLine(child.out);
    const double seconds = secondsSince(start);
    const std::string rss = readLine(child.out);
    ::close(child.out);
    waitFor(child, "the start-up probe", log);
    if (ready.rfind("ready ", 0) != 0 || rss.rfind("rss ", 0) != 0)
        fail("the start-up probe said \"" + ready + "\", \"" + rss + "\"; see " + log);
    return StartUp{seconds, double(std::strtol(ready.c_str() + 6, nullptr, 10)) / 1e6,
                   std::strtol(rss.c_str() + 4, nullptr, 10)};
}

struct StartUpFigures {
    Figure time, cpu, memory;
};

// The probe with a catalogue against the probe with an empty one; what
// tells the figures' names apart (empty for the 100,000-line one).
StartUpFigures startUpAndMemory(const Library &library, const std::string &probe, const std::string &fullList,
                                int runs, const std::string &what)
{
    const std::string log = QFile::encodeName(library.root).toStdString() + "/probe.log";
    std::vector<double> full, empty, fullCpu, emptyCpu, fullRss, emptyRss;
    startUp(probe, fullList, log);
    startUp(probe, library.emptyList, log); // warm the caches; not counted
    for (int run = 0; run < runs; ++run) {
        const StartUp f = startUp(probe, fullList, log);
        const StartUp e = startUp(probe, library.emptyList, log);
        full.push_back(f.seconds);
        empty.push_back(e.seconds);
        fullCpu.push_back(f.cpuSeconds);
        emptyCpu.push_back(e.cpuSeconds);
        fullRss.push_back(double(f.rssKiB));
        emptyRss.push_back(double(e.rssKiB));
    }
    Figure time{"start-up (five windows exist)" + what, "startup", median(full) * 1000, median(empty) * 1000, "ms"};
    Figure cpu{"start-up, processor time" + what, "startup_cpu", median(fullCpu) * 1000, median(emptyCpu) * 1000,
               "ms"};
    Figure memory{"resident memory after start-up" + what, "memory", median(fullRss) / 1024,
                  median(emptyRss) / 1024, "MiB"};
    return {time, cpu, memory};
}

// Counts the lines of a file, as a check that a run wrote them all.
size_t lineCount(const std::string &fileName)
{
    std::ifstream in(fileName, std::ios::binary);
    return size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

// Wall-clock time, and processor time beside it.
std::pair<Figure, Figure> rebuild(const Library &library, const std::string &rebuildTool)
{
    const std::string folder = library.songsFolder;
    const std::string log = QFile::encodeName(library.root).toStdString() + "/rebuild.log";
    const std::string findList = QFile::encodeName(library.root).toStdString() + "/find.txt";
    std::vector<double> oursCpu, baselineCpu;
    auto ours = [&] {
        const auto start = Clock::now();
        const Child child = spawn({rebuildTool}, folder, "/dev/null", log);
        oursCpu.push_back(waitFor(child, "cuelist-rebuild", log));
        const double seconds = secondsSince(start);
        if (lineCount(folder + "/Songs.list") != size_t(SongCount))
            fail("the rebuild did not list every file");
        return seconds;
    };
    auto baseline = [&] {
        const auto start = Clock::now();
        const Child child = spawn({"/usr/bin/find", "VIDEO", "-type", "f"}, folder, findList, log);
        baselineCpu.push_back(waitFor(child, "find", log));
        const double seconds = secondsSince(start);
        if (lineCount(findList) != size_t(SongCount))
            fail("find did not list every file");
        return seconds;
    };
    const auto [a, b] = alternate(5, ours, baseline);
    // The warm-up runs are not counted here either.
    oursCpu.erase(oursCpu.begin());
    baselineCpu.erase(baselineCpu.begin());
    return {Figure{"rebuild (100,000 files)", "rebuild", a * 1000, b * 1000, "ms"},
            Figure{"rebuild, processor time", "rebuild_cpu", median(oursCpu) * 1000, median(baselineCpu) * 1000, "ms"}};
}

struct Soak {
    std::vector<std::string> report; // what the soak printed
    double growthMiB = 0;             // from the 10th song's start to the last one's
    double peakMiB = 0;               // the most resident at once
};

// One run of the soak: a hundred songs take about a minute, so it runs once.
Soak soak(const Library &library, const std::string &soakTool)
{
    const std::string log = QFile::encodeName(library.root).toStdString() + "/soak.log";
    const Child child = spawn({soakTool}, QFile::encodeName(library.root).toStdString(), std::string(), log);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    ::close(child.out);
    Soak result;
    std::string summary;
    for (size_t start = 0, end; start < output.size(); start = end + 1) {
        end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind("SOAK ", 0) == 0)
            summary = line;
        else
            result.report.push_back(line);
    }
    waitFor(child, "the soak", log);
    auto kib = [&](const char *key) {
        const size_t at = summary.find(std::string(" ") + key + '=');
        if (at == std::string::npos)
            fail("the soak said \"" + summary + "\"; see " + log);
        return double(std::strtol(summary.c_str() + at + std::strlen(key) + 2, nullptr, 10));
    };
    result.growthMiB = kib("growth_kib") / 1024;
    result.peakMiB = kib("peak_kib") / 1024;
    return result;
}

struct KeyCost {
    std::vector<std::string> report; // what the tool printed
    std::string addedMsPerS;          // key_cpu_ms_per_s as it printed it
};

// One run of every key (thirteen keys and the song's own twice more) and of
// every tempo, 8 s of song each; only the key's figure is copied.
KeyCost keyCost(const Library &library, const std::string &keyTool)
{
    const std::string log = QFile::encodeName(library.root).toStdString() + "/key-cpu.log";
    const Child child = spawn({keyTool}, QFile::encodeName(library.root).toStdString(), std::string(), log);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(child.out, buffer, sizeof buffer)) > 0;)
        output.append(buffer, size_t(n));
    ::close(child.out);
    waitFor(child, "the key benchmark", log);
    KeyCost result;
    const std::string key = "key_cpu_ms_per_s=";
    for (size_t start = 0, end; start < output.size(); start = end + 1) {
        end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(start, end - start);
        const size_t at = line.find(key);
        if (line.rfind("RESULT ", 0) == 0 && at != std::string::npos)
            result.addedMsPerS = line.substr(at + key.size(), line.find(' ', at) - at - key.size());
        else
            result.report.push_back(line);
    }
    if (result.addedMsPerS.empty())
        fail("the key benchmark gave no figure; see " + log);
    return result;
}

std::string argument(int argc, char *argv[], const char *name)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0)
            return argv[i + 1];
    }
    fail(std::string("missing ") + name + " <program>");
}

} // namespace

int main(int argc, char *argv[])
{
    // The list view is real but never shown.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string probe = argument(argc, argv, "--probe");
    const std::string rebuildTool = argument(argc, argv, "--rebuild");
    const std::string soakTool = argument(argc, argv, "--soak");
    const std::string keyTool = argument(argc, argv, "--key-cpu");

    QTemporaryDir root;
    if (!root.isValid())
        fail("no temporary folder");
    std::printf("Making the library in %s ...\n", qPrintable(root.path()));
    std::fflush(stdout);
    const Library library = makeLibrary(root.path());

    std::vector<Figure> figures;
    figures.push_back(catalogueLoad(library));
    figures.push_back(worstCaseSearch(library));
    const auto [time, startCpu, memory] = startUpAndMemory(library, probe, library.fullList, StartUpRuns, "");
    figures.push_back(time);
    figures.push_back(startCpu);
    figures.push_back(memory);
    const auto [rebuildTime, rebuildCpu] = rebuild(library, rebuildTool);
    figures.push_back(rebuildTime);
    figures.push_back(rebuildCpu);
    const CatalogueSyscalls syscalls = countCatalogueSyscalls(
        rebuildTool, library.songsFolder, QFile::encodeName(library.root).toStdString() + "/rebuild.strace");
    const double syscallsPer1000 = double(syscalls.total) * 1000 / SongCount;
    const auto [bigTime, bigCpu, bigMemory] = startUpAndMemory(
        library, probe, library.bigList, BigStartUpRuns, ", 1,000,000 lines, " + std::to_string(BigStartUpRuns) + " runs");
    figures.push_back(bigTime);
    figures.push_back(bigCpu);
    figures.push_back(bigMemory);
    const Soak played = soak(library, soakTool);
    const KeyCost keys = keyCost(library, keyTool);

    const double fileMiB = double(library.fullListBytes) / (1024 * 1024);
    const double bigFileMiB = double(library.bigListBytes) / (1024 * 1024);
    const double growthMiB = memory.ours - memory.baseline;
    const double bigGrowthMiB = bigMemory.ours - bigMemory.baseline;
    const double addedMs = time.ours - time.baseline;

    std::printf("\nCatalogue: %d lines, %.1f MiB; VIDEO: %d files in %d folders; big catalogue: %d lines, %.1f MiB\n",
                SongCount, fileMiB, SongCount, TopFolders * SubFolders, BigSongCount, bigFileMiB);
    std::printf("Medians of %d runs, of %d with the big catalogue; the soak runs once.\n\n", StartUpRuns,
                BigStartUpRuns);
    std::printf("| figure | ours | baseline | ratio |\n|---|---|---|---|\n");
    for (const Figure &f : figures)
        std::printf("| %s | %.1f %s | %.1f %s | %.2f |\n", f.name.c_str(), f.ours, f.unit.c_str(), f.baseline,
                    f.unit.c_str(), f.ratio());
    const double addedCpuMs = startCpu.ours - startCpu.baseline;
    const double bigAddedCpuMs = bigCpu.ours - bigCpu.baseline;
    std::printf("\nstart-up: the catalogue adds %.0f ms (%.0f ms of processor time); "
                "memory: it adds %.1f MiB, %.2f x the file's size\n",
                addedMs, addedCpuMs, growthMiB, growthMiB / fileMiB);
    std::printf("start-up, 1,000,000 lines: the catalogue adds %.0f ms (%.0f ms of processor time); "
                "memory: it adds %.1f MiB, %.2f x the file's size\n",
                bigTime.ours - bigTime.baseline, bigAddedCpuMs, bigGrowthMiB, bigGrowthMiB / bigFileMiB);
    if (syscalls.reason.empty()) {
        std::printf("rebuild: system calls on Songs.list.new and Songs.list per 1,000 files:");
        for (const auto &[call, count] : syscalls.calls)
            std::printf(" %s %.2f,", call.c_str(), double(count) * 1000 / SongCount);
        std::printf(" in all %.2f (%ld for %d files)\n", syscallsPer1000, syscalls.total, SongCount);
    } else {
        std::printf("rebuild: system calls not counted: %s\n", syscalls.reason.c_str());
    }
    std::printf("\nsoak (the player component, songs played back to back):\n");
    for (const std::string &line : played.report)
        std::printf("  %s\n", line.c_str());
    std::printf("soak: resident memory grew %.1f MiB from the 10th song to the 100th; peak %.1f MiB\n\n",
                played.growthMiB, played.peakMiB);
    std::printf("key change (the player component, one song in every key):\n");
    for (const std::string &line : keys.report)
        std::printf("  %s\n", line.c_str());
    std::printf("\n");

    std::printf("RESULT load_ratio=%.2f search_ratio=%.2f startup_ratio=%.2f startup_added_ms=%.0f "
                "startup_cpu_ratio=%.2f startup_cpu_added_ms=%.0f "
                "memory_ratio=%.2f memory_growth_mib=%.1f memory_growth_per_file_size=%.2f rebuild_ratio=%.2f "
                "rebuild_cpu_ratio=%.2f startup_cpu_added_ms_1m=%.0f memory_growth_per_file_size_1m=%.2f "
                "soak_rss_growth_mib=%.1f soak_rss_peak_mib=%.1f rebuild_catalogue_syscalls_per_1000=%s "
                "key_cpu_ms_per_s=%s\n",
                figures[0].ratio(), figures[1].ratio(), time.ratio(), addedMs, startCpu.ratio(), addedCpuMs,
                memory.ratio(), growthMiB,
                growthMiB / fileMiB, rebuildTime.ratio(), rebuildCpu.ratio(), bigAddedCpuMs,
                bigGrowthMiB / bigFileMiB, played.growthMiB, played.peakMiB,
                syscalls.reason.empty() ? QByteArray::number(syscallsPer1000, 'f', 2).constData() : "n/a",
                keys.addedMsPerS.c_str());
    return 0;
}
