// The order of a run, whatever it opens or asks the system for ahead: the
// sources are read one after another in command-line order, and the first
// failure, a source's or the output's, ends the run in its turn. The rules
// before it are written whole, the failed source's target is written as its
// rule's head, its message and status are those of the manual, and nothing of
// a later source is read, nor a later FIFO opened, which would wake its
// writer. Runs over 70 sources (more than two windows of 32 read ahead), with
// a missing source, one that may not be read, a directory and FIFOs at the
// places that matter around such windows, into a file, a pipe read to its
// end, a pipe whose reader has gone (SIGPIPE, and EPIPE with SIGPIPE
// ignored) and /dev/full.
//
// The first source is put out of memory before each run, so that the run
// reads ahead from its first read on, as it does in a cold checkout.
//
// What the run read is not guessed from times: inotify reports every open
// and every read of a file in the sources' directory as it happens, so the
// order of the reads, and whether a later source was read or a FIFO
// opened, are known exactly. Opening a regular source ahead and asking for
// its pages (posix_fadvise) changes no byte of a run, and is allowed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "incdeps_process.h"

namespace {

constexpr int source_count = 70;
// Both sides of the edges of windows of 32 and 64, and both ends.
constexpr int positions[] = {0, 1, 30, 31, 32, 33, 63, 64, 65, 69};
constexpr uid_t nobody = 65534;

// What stands at a source's place.
enum class kind {
    regular,     // a file that includes hNN.h, or twenty headers in wide rows
    missing,     // no file
    unreadable,  // a file that the run's user may not read
    directory,
    slow_fifo,      // a FIFO whose writer writes two include lines, 5 ms apart
    empty_fifo,     // a FIFO whose writer writes nothing: an empty source
    endless_fifo,   // a FIFO whose writer writes include lines for as long as it is read
    unopened_fifo,  // a FIFO whose writer waits: the run must never open it
};

bool is_fifo(kind k) {
    return k == kind::slow_fifo || k == kind::empty_fifo || k == kind::endless_fifo ||
           k == kind::unopened_fifo;
}

// Where standard output goes, or -o.
enum class sink {
    output_file,  // -o deps.mk
    stdout_file,  // a regular file
    stdout_pipe,  // a pipe read to its end
    closed_pipe,  // a pipe whose reader has gone before the run starts
    cut_pipe,     // a pipe read until the endless FIFO is opened, then closed
    full,         // /dev/full
};

const char* sink_name(sink s) {
    switch (s) {
        case sink::output_file:
            return "-o deps.mk";
        case sink::stdout_file:
            return "standard output a file";
        case sink::stdout_pipe:
            return "standard output a pipe read to its end";
        case sink::closed_pipe:
            return "standard output a pipe with no reader";
        case sink::cut_pipe:
            return "standard output a pipe whose reader goes mid-run";
        case sink::full:
            return "standard output /dev/full";
    }
    return "";
}

// A run to make: what stands at each place, where the output goes.
struct layout {
    std::vector<kind> kinds = std::vector<kind>(source_count, kind::regular);
    sink to = sink::stdout_file;
    bool ignore_sigpipe = false;
    bool wide = false;       // twenty include lines in each regular source
    bool as_nobody = false;  // run as nobody (root reads every file)
    rlim_t open_files = 0;   // a limit on descriptors, when not 0
};

// 0 to 99 in two digits.
std::string two_digits(int i) {
    return {static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10)};
}

std::string source_name(int i) { return "src/s" + two_digits(i) + ".c"; }

// The names a readable source's rule lists, each after a blank.
std::string prerequisites(int i, kind k, bool wide) {
    if (k == kind::slow_fifo) return " f" + two_digits(i) + "-1.h f" + two_digits(i) + "-2.h";
    if (k == kind::empty_fifo) return "";
    if (!wide) return " h" + two_digits(i) + ".h";
    std::string names;
    for (int j = 0; j < 20; ++j) names += " h" + two_digits(i) + "-" + two_digits(j) + "-wide.h";
    return names;
}

// A regular source's bytes: its include lines, after 100 KB of code in
// every tenth source, so that some take more than one read.
std::string regular_source(int i, bool wide) {
    std::string text;
    if (i % 10 == 5)
        for (int line = 0; text.size() < 100'000; ++line)
            text += "int v" + std::to_string(line) + " = f(" + std::to_string(line) + ");\n";
    const std::string names = prerequisites(i, kind::regular, wide);
    for (std::size_t at = 1; at < names.size();) {
        const std::size_t end = std::min(names.find(' ', at), names.size());
        text += "#include \"" + names.substr(at, end - at) + "\"\n";
        at = end + 1;
    }
    return text;
}

// What a run must give, from the rules of the manual.
struct expectation {
    int status = 0;
    int signal = 0;
    std::string written;  // the output, or all that may reach a reader that goes
    std::string err;
    int last = source_count - 1;  // the place where the run ends
};

expectation expect(const layout& l) {
    expectation want;
    std::string text = header();
    int error = 0;
    std::string failed;  // the name in the message
    for (int i = 0; i < source_count && error == 0; ++i) {
        text += "src/s" + two_digits(i) + ".o:";
        switch (l.kinds[i]) {
            case kind::missing:
                error = ENOENT;
                break;
            case kind::unreadable:
                error = EACCES;
                break;
            case kind::directory:
                error = EISDIR;
                break;
            case kind::endless_fifo:
                error = l.to == sink::full ? ENOSPC : EPIPE;
                break;
            default:
                text += prerequisites(i, l.kinds[i], l.wide) + "\n\n";
        }
        if (error != 0) {
            want.last = i;
            failed = l.kinds[i] == kind::endless_fifo ? "standard output" : source_name(i);
        }
    }
    if (error == 0 && l.to == sink::output_file) {
        text += "deps.mk:";
        for (int i = 0; i < source_count; ++i) text += " " + source_name(i);
        text += "\n";
    }
    // The output fails when it is flushed, after the last source, unless a
    // source failed first (the rules are less than a buffer).
    if (error == 0 && (l.to == sink::closed_pipe || l.to == sink::full)) {
        error = l.to == sink::full ? ENOSPC : EPIPE;
        failed = "standard output";
    }
    const bool pipe_gone = l.to == sink::closed_pipe || l.to == sink::cut_pipe;
    if (pipe_gone && !l.ignore_sigpipe) {
        want.status = -1;
        want.signal = SIGPIPE;
    } else if (error != 0) {
        want.status = error;
        want.err = failed + ": " + std::strerror(error) + "\n";
    }
    if (l.to != sink::closed_pipe && l.to != sink::full) want.written = text;
    return want;
}

// One open or read that the sources' directory saw.
struct event {
    int place;
    bool read;  // a read, else an open
};

// The first break of the order in the events of a run that must end at
// `last`, or "". A read is seen for a regular file; a FIFO's reads are not
// reported by every kernel, but its opens are, and they come in its turn.
std::string order_fault(const std::vector<event>& events, const layout& l, int last) {
    std::vector<bool> reached(source_count, false);
    int turn = -1;  // the latest place read, or FIFO opened
    for (const event& e : events) {
        const std::string name = source_name(e.place);
        if (!e.read && !is_fifo(l.kinds[e.place])) continue;  // opened ahead
        const std::string what = e.read ? name + " read" : "FIFO " + name + " opened";
        if (e.place > last) return what + " after the run's end at " + source_name(last);
        if (e.place < turn) return what + " after " + source_name(turn) + " was reached";
        turn = e.place;
        reached[e.place] = true;
    }
    for (int i = 0; i <= last; ++i) {
        const kind k = l.kinds[i];
        if (!reached[i] && k != kind::missing && k != kind::unreadable && k != kind::directory)
            return source_name(i) + " never read";
    }
    return "";
}

// In a child: closes every descriptor from 3 on but `keep` (-1 for none).
void close_others(int keep) {
    if (keep > 3) close_range(3, keep - 1, 0);
    close_range(keep >= 3 ? keep + 1 : 3, ~0U, 0);
}

// A process that writes into the FIFO `path` once a reader opens it: for a
// slow FIFO, two include lines 5 ms apart; for an empty one, nothing, 5 ms
// later; for an endless one, include
// lines until the reader goes, after telling `opened` that it is open and
// waiting for a byte on `go`, when they are given; for an unopened one, a
// line it must never get to write.
pid_t fifo_writer(const fs::path& path, kind k, int place, int opened = -1, int go = -1) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    signal(SIGPIPE, SIG_IGN);
    // Descriptors 3 and 4, by way of higher ones, which neither may be.
    if (opened >= 0 && dup2(fcntl(opened, F_DUPFD, 100), 3) != 3) _exit(1);
    if (go >= 0 && dup2(fcntl(go, F_DUPFD, 100), 4) != 4) _exit(1);
    close_range(5, ~0U, 0);
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    auto put = [fd](const std::string& line) {
        return write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    };
    if (k == kind::slow_fifo) {
        for (int j = 1; j <= 2; ++j) {
            usleep(5000);
            put("#include \"f" + two_digits(place) + "-" + std::to_string(j) + ".h\"\n");
        }
        _exit(0);
    }
    if (k == kind::empty_fifo) {
        usleep(5000);
        _exit(0);
    }
    if (k == kind::endless_fifo) {
        char byte = 0;
        if (opened >= 0 && write(3, "o", 1) != 1) _exit(1);
        if (go >= 0 && read(4, &byte, 1) != 1) _exit(1);
        const std::string lines = [] {
            std::string s;
            for (int j = 0; j < 100; ++j) s += "#include \"endless.h\"\n";
            return s;
        }();
        while (put(lines)) {
        }
        _exit(0);
    }
    put("#include \"never.h\"\n");
    _exit(0);
}

// What a run gave, and what the sources' directory saw.
struct observed {
    outcome result;
    std::string written;  // standard output as received, or the -o file
    std::vector<event> events;
};

class ReadOrder : public EndToEnd {
protected:
    void SetUp() override {
        EndToEnd::SetUp();
        if (windows()) GTEST_SKIP() << "FIFOs and inotify";
        // The runs as nobody write in the test's directory.
        if (getuid() == 0) {
            ASSERT_EQ(chown(dir.c_str(), nobody, nobody), 0);
        }
    }

    void TearDown() override {
        if (exe_fd >= 0) close(exe_fd);
        EndToEnd::TearDown();
    }

    // Lays out the sources of `l` in src/, afresh.
    void lay_out(const layout& l) {
        fs::remove_all(dir / "src");
        fs::remove(dir / "deps.mk");
        fs::create_directory(dir / "src");
        for (int i = 0; i < source_count; ++i) {
            const fs::path path = dir / source_name(i);
            switch (l.kinds[i]) {
                case kind::regular:
                    write_file(path, regular_source(i, l.wide));
                    break;
                case kind::missing:
                    break;
                case kind::unreadable:
                    write_file(path, regular_source(i, l.wide));
                    fs::permissions(path, fs::perms::none);
                    break;
                case kind::directory:
                    fs::create_directory(path);
                    break;
                default:
                    ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
            }
        }
    }

    // Starts incdeps over `args` with standard output on `out` and standard
    // error on `err`, as `l` says: its user, SIGPIPE, its descriptors.
    pid_t start(const layout& l, const std::vector<std::string>& args, int out, int err) {
        const std::string exe = incdeps_exe();
        std::vector<std::string> words = wrapper();
        const bool wrapped = !words.empty();
        words.push_back(wrapped ? exe : program_name());
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t pid = fork();
        if (pid != 0) return pid;
        if (chdir(dir.c_str()) != 0 || dup2(out, 1) != 1 || dup2(err, 2) != 2) _exit(126);
        close_others(exe_fd);
        signal(SIGPIPE, l.ignore_sigpipe ? SIG_IGN : SIG_DFL);
        if (l.as_nobody && getuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(126);
        if (l.open_files != 0) {
            const rlimit lim{l.open_files, l.open_files};
            if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(126);
        }
        alarm(process_seconds());
        if (wrapped)
            execvp(argv[0], argv.data());
        else if (exe_fd >= 0)
            fexecve(exe_fd, argv.data(), environ);
        else
            execv(exe.c_str(), argv.data());
        _exit(127);
    }

    observed run_layout(const layout& l) {
        observed seen;
        lay_out(l);
        // The first source's bytes out of memory, as in a cold checkout: its
        // first read waits for them, and the run reads the sources after it
        // ahead.
        if (l.kinds[0] == kind::regular) {
            const int first = open((dir / source_name(0)).c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_TRUE(first >= 0 && fdatasync(first) == 0 &&
                        posix_fadvise(first, 0, 0, POSIX_FADV_DONTNEED) == 0);
            close(first);
        }
        if (l.as_nobody && getuid() == 0 && exe_fd < 0) {
            // nobody may not reach the binary by its path: it runs from a
            // descriptor opened as root.
            exe_fd = open(incdeps_exe().c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_GE(exe_fd, 0) << incdeps_exe();
        }
        // The writers first, so that none holds the output's pipe.
        int opened[2] = {-1, -1}, go[2] = {-1, -1};
        std::vector<pid_t> writers;
        for (int i = 0; i < source_count; ++i) {
            if (!is_fifo(l.kinds[i])) continue;
            const bool cut = l.kinds[i] == kind::endless_fifo && l.to == sink::cut_pipe;
            if (cut && (pipe2(opened, O_CLOEXEC) != 0 || pipe2(go, O_CLOEXEC) != 0))
                ADD_FAILURE() << "pipe: " << std::strerror(errno);
            writers.push_back(fifo_writer(dir / source_name(i), l.kinds[i], i, cut ? opened[1] : -1,
                                          cut ? go[0] : -1));
            if (cut) {
                close(opened[1]);
                close(go[0]);
            }
        }
        const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        EXPECT_GE(inotify_add_watch(watch, (dir / "src").c_str(), IN_OPEN | IN_ACCESS), 0);

        std::vector<std::string> args;
        if (l.to == sink::output_file) args = {"-o", "deps.mk"};
        for (int i = 0; i < source_count; ++i) args.push_back(source_name(i));
        const fs::path out_path = dir / "out.txt", err_path = dir / "err.txt";
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        int out = -1, reader = -1;
        if (l.to == sink::full) {
            out = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else if (l.to == sink::stdout_pipe || l.to == sink::closed_pipe ||
                   l.to == sink::cut_pipe) {
            int ends[2];
            EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
            reader = ends[0];
            out = ends[1];
            if (l.to == sink::closed_pipe) {
                close(reader);
                reader = -1;
            }
        } else {
            out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        }
        const pid_t pid = start(l, args, out, err);
        close(out);
        close(err);
        if (reader >= 0) seen.written = read_pipe(reader, opened[0], go[1]);
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        for (pid_t writer : writers) {
            kill(writer, SIGKILL);
            waitpid(writer, nullptr, 0);
        }
        for (int fd : {opened[0], go[1]})
            if (fd >= 0) close(fd);
        seen.result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
        seen.result.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
        if (seen.result.signal == SIGALRM)
            ADD_FAILURE() << "incdeps still ran after " << process_seconds() << " s and was ended";
        seen.result.err = read_file(err_path);
        if (l.to == sink::output_file) seen.written = read_file(dir / "deps.mk");
        if (l.to == sink::stdout_file) seen.written = read_file(out_path);
        seen.events = read_events(watch);
        close(watch);
        return seen;
    }

    // Reads the output's pipe to its end; with `opened`, only until the
    // endless FIFO's writer says that the run has opened it, when all the
    // run wrote before is in the pipe: then the pipe is emptied and closed,
    // and the writer told to go on.
    static std::string read_pipe(int reader, int opened, int go) {
        std::string got;
        char buf[65536];
        for (;;) {
            pollfd fds[2] = {{reader, POLLIN, 0}, {opened, POLLIN, 0}};
            if (poll(fds, opened >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (opened >= 0 && fds[1].revents != 0) {
                fcntl(reader, F_SETFL, O_NONBLOCK);
                for (ssize_t n; (n = read(reader, buf, sizeof buf)) > 0;) got.append(buf, n);
                close(reader);
                EXPECT_EQ(write(go, "g", 1), 1);
                return got;
            }
            const ssize_t n = read(reader, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, n);
        }
        close(reader);
        return got;
    }

    static std::vector<event> read_events(int watch) {
        std::vector<event> events;
        alignas(inotify_event) char buf[65536];
        for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;) {
            for (char* p = buf; p < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + e->len;
                EXPECT_EQ(e->mask & IN_Q_OVERFLOW, 0u) << "inotify's queue overflowed";
                int place = -1;
                if (e->len > 0 && std::sscanf(e->name, "s%d.c", &place) == 1 && place >= 0 &&
                    place < source_count)
                    events.push_back({place, (e->mask & IN_ACCESS) != 0});
            }
        }
        return events;
    }

    // Runs `l` and checks all it must give. Returns false when the run
    // could not start as nobody here.
    bool check(const layout& l) {
        const expectation want = expect(l);
        const observed seen = run_layout(l);
        if (seen.result.status == 126) return false;
        EXPECT_EQ(seen.result.status, want.status);
        EXPECT_EQ(seen.result.signal, want.signal);
        EXPECT_EQ(seen.result.err, want.err);
        if (l.to == sink::cut_pipe) {
            // What the reader got before it went: rules before the FIFO, as
            // far as they were pushed out.
            EXPECT_EQ(want.written.compare(0, seen.written.size(), seen.written), 0)
                << "received:\n"
                << seen.written;
        } else {
            EXPECT_EQ(seen.written, want.written);
        }
        EXPECT_EQ(order_fault(seen.events, l, want.last), "");
        return true;
    }

    // Every sink for `k` at each place; right after a source that fails, a
    // FIFO that must never be opened.
    void check_every_place(kind k) {
        for (int place : positions) {
            for (sink to : {sink::output_file, sink::stdout_file, sink::stdout_pipe,
                            sink::closed_pipe, sink::full}) {
                for (bool ignore : {false, true}) {
                    if (ignore && to != sink::closed_pipe) continue;
                    layout l;
                    l.kinds[place] = k;
                    const bool fails =
                        k == kind::missing || k == kind::unreadable || k == kind::directory;
                    if (fails && place + 1 < source_count) l.kinds[place + 1] = kind::unopened_fifo;
                    l.to = to;
                    l.ignore_sigpipe = ignore;
                    l.as_nobody = k == kind::unreadable;
                    SCOPED_TRACE(source_name(place) + ", " + sink_name(to) +
                                 (ignore ? ", SIGPIPE ignored" : ""));
                    if (!check(l)) GTEST_SKIP() << "cannot run as nobody here";
                }
            }
        }
    }
};

TEST_F(ReadOrder, MissingSource) { check_every_place(kind::missing); }

TEST_F(ReadOrder, SourceThatMayNotBeRead) {
    // Root may read any file: the runs are then nobody's.
    if (getuid() == 0 && !wrapper().empty())
        GTEST_SKIP() << "a wrapper command would run as nobody too";
    check_every_place(kind::unreadable);
}

TEST_F(ReadOrder, DirectoryAsASource) { check_every_place(kind::directory); }

TEST_F(ReadOrder, FifoWhoseWriterIsSlow) { check_every_place(kind::slow_fifo); }

TEST_F(ReadOrder, FifoWhoseWriterWritesNothing) { check_every_place(kind::empty_fifo); }

TEST_F(ReadOrder, OutputFailsWhileASourceIsRead) {
    // An endless FIFO at each place: its reading ends when a write fails,
    // into /dev/full, or into a pipe whose reader goes once the FIFO is
    // opened, when every rule before it has been written into the pipe.
    for (int place : positions) {
        for (sink to : {sink::cut_pipe, sink::full}) {
            for (bool ignore : {false, true}) {
                if (ignore && to != sink::cut_pipe) continue;
                layout l;
                l.kinds[place] = kind::endless_fifo;
                if (place + 1 < source_count) l.kinds[place + 1] = kind::unopened_fifo;
                l.to = to;
                l.ignore_sigpipe = ignore;
                l.wide = to == sink::cut_pipe;  // rules pushed out before the FIFO
                SCOPED_TRACE(source_name(place) + ", " + sink_name(to) +
                             (ignore ? ", SIGPIPE ignored" : ""));
                check(l);
            }
        }
    }
}

TEST_F(ReadOrder, FewDescriptors) {
    // With 16 descriptors, and with one left for a source beside the
    // standard three and the output: every source still read in order, none
    // refused for want of a descriptor. A slow FIFO in the middle.
    if (!plain_process()) GTEST_SKIP() << "the limit would bind the wrapper or sanitizer";
    const struct {
        rlim_t open_files;
        sink to;
    } rows[] = {
        {16, sink::output_file},
        {16, sink::stdout_pipe},
        {5, sink::output_file},
        {4, sink::stdout_file},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.open_files) + " descriptors, " + sink_name(row.to));
        layout l;
        l.kinds[40] = kind::slow_fifo;
        l.to = row.to;
        l.open_files = row.open_files;
        check(l);
    }
}

}  // namespace

// A source opened early and then replaced under its name is read as it is
// at its turn, as it would be without the window: the first source is a
// FIFO, which turns the window on; the second a FIFO, opened at its turn,
// whose writer waits until the third, r.c, was opened early and replaced.
TEST_F(ReadOrder, ASourceReplacedAfterItsEarlyOpenIsReadAsItIsAtItsTurn) {
    fs::create_directory(dir / "src");
    for (const char* fifo : {"src/f0", "src/f1"}) ASSERT_EQ(mkfifo((dir / fifo).c_str(), 0644), 0);
    file("src/r.c", "#include \"old.h\"\n");
    file("new.c", "#include \"new.h\"\n");
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, (dir / "src").c_str(), IN_OPEN), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        auto feed = [&](const char* fifo, const std::string& line) {
            const int fd = open((dir / fifo).c_str(), O_WRONLY);
            if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                _exit(1);
            close(fd);
        };
        feed("src/f0", "#include \"f0.h\"\n");
        // Until r.c is opened, early, while the run waits for f1's writer.
        alarm(60);
        for (bool opened = false; !opened;) {
            alignas(inotify_event) char buf[4096];
            const ssize_t got = read(watch, buf, sizeof buf);
            if (got <= 0) _exit(2);
            for (char* p = buf; p < buf + got;) {
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len != 0 && std::string(e->name) == "r.c") opened = true;
                p += sizeof(inotify_event) + e->len;
            }
        }
        if (rename((dir / "new.c").c_str(), (dir / "src/r.c").c_str()) != 0) _exit(3);
        feed("src/f1", "#include \"f1.h\"\n");
        _exit(0);
    }
    close(watch);
    const outcome r = run({"src/f0", "src/f1", "src/r.c"});
    int status = -1;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the writer's status " << status << ": 2 means r.c was never opened early";
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, header() + "src/f0: f0.h\n\nsrc/f1: f1.h\n\nsrc/r.o: new.h\n\n");
}

// A source /dev/fd/N names a descriptor of the run itself: the window holds
// none, so the name reaches what the run has open at that turn (nothing
// here), as without the window. (A window that kept its sources open gave
// /dev/fd/5 the bytes of s2.c, opened ahead on descriptor 5.)
TEST_F(ReadOrder, ADescriptorNamedAsASourceIsNeverOneOpenedAhead) {
    fs::create_directory(dir / "src");
    std::string big;
    while (big.size() < 4'000'000) big += "int v = f(1);\n";
    file("src/big.c", big + "#include \"big.h\"\n");
    for (const char* n : {"1", "2", "3"})
        file(std::string("src/s") + n + ".c", std::string("#include \"h") + n + ".h\"\n");
    const int first = open((dir / "src/big.c").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(first >= 0 && fdatasync(first) == 0 &&
                posix_fadvise(first, 0, 0, POSIX_FADV_DONTNEED) == 0);
    close(first);
    const outcome r =
        run({"src/big.c", "src/s1.c", "/dev/fd/5", "src/s2.c", "src/s3.c"}, nullptr,
            [] { close_others(2); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "/dev/fd/5: No such file or directory\n");
    EXPECT_EQ(r.out, header() + "src/big.o: big.h\n\nsrc/s1.o: h1.h\n\n/dev/fd/5:");
}
