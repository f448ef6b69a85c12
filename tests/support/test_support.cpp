/*
 * Implements the test helpers declared in the header: a self-removing temporary folder, running an
 * outside program through posix_spawn with its standard streams piped, a cached check for Python's
 * PIL, whole-file reads and writes, a PNM reader and PPM writer for passing pictures to and from
 * tools, a scoped file-size limit, and running work in a forked child with an optional watchdog.
 * Run and both RunInChild overloads wait for the processes they start before returning. HavePillow
 * builds on HaveTool and Run, and ParsePnm relies on a file-local tokenizer.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/bitmap.h"

// Passed to posix_spawn so the spawned tool inherits the test process's environment.
extern char** environ;

namespace testsupport {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string();
  // mkdtemp rewrites the six X's in place, so the template is copied into a writable
  // NUL-terminated buffer; the folder is created with mode 0700.
  std::string templ = base + "/stampwise-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  // The trailing slash lets callers join names by plain concatenation, as File() does.
  path_ = std::string(buf.data()) + "/";
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when the folder is already gone or
  // cannot be removed.
  std::filesystem::remove_all(path_, ec);
}

CommandResult Run(const std::vector<std::string>& argv, const std::string& stdinData) {
  CommandResult result;
  int in[2], out[2], err[2];
  if (::pipe(in) || ::pipe(out) || ::pipe(err)) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdin is the read end of in, and its stdout and stderr are the write ends of out
  // and err.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  // All six originals are closed in the child after the dup2s; a child still holding in[1] would
  // never see end of input.
  for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // argv[0] must be a full path: posix_spawn, unlike posix_spawnp, does not search PATH.
  int rc = ::posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  // The parent has already closed the child's ends, so closing its own three leaves nothing open;
  // a failed start returns ExitCode -1 with the message in Err.
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    result.Err = "cannot start " + argv[0];
    return result;
  }
  // Feed stdin and drain stdout/stderr together so no pipe fills up.
  std::size_t written = 0;
  int inFd = in[1];
  // With no input, stdin is closed at once so the child sees end of file; otherwise the write end
  // is made non-blocking so a write cannot stall the loop while the child's output piles up.
  if (stdinData.empty()) {
    ::close(inFd);
    inFd = -1;
  } else {
    ::fcntl(inFd, F_SETFL, O_NONBLOCK);
  }
  bool outOpen = true, errOpen = true;
  char buffer[65536];
  // Each pass polls only the descriptors still open, and the Idx variables record where each
  // landed in fds; the loop ends when both outputs reached end of file and stdin is finished.
  while (outOpen || errOpen || inFd >= 0) {
    pollfd fds[3];
    int n = 0;
    int outIdx = -1, errIdx = -1, inIdx = -1;
    if (outOpen) { fds[n] = {out[0], POLLIN, 0}; outIdx = n++; }
    if (errOpen) { fds[n] = {err[0], POLLIN, 0}; errIdx = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inIdx = n++; }
    // A timeout of -1 waits without limit; a poll error ends the loop and the output gathered so
    // far is returned.
    if (::poll(fds, static_cast<nfds_t>(n), -1) < 0) break;
    // Any event, POLLHUP included, triggers a read; a read of 0 (end of file) or an error marks
    // the pipe done.
    if (outIdx >= 0 && fds[outIdx].revents) {
      ssize_t r = ::read(out[0], buffer, sizeof buffer);
      if (r <= 0) outOpen = false; else result.Out.append(buffer, static_cast<std::size_t>(r));
    }
    if (errIdx >= 0 && fds[errIdx].revents) {
      ssize_t r = ::read(err[0], buffer, sizeof buffer);
      if (r <= 0) errOpen = false; else result.Err.append(buffer, static_cast<std::size_t>(r));
    }
    if (inIdx >= 0 && fds[inIdx].revents) {
      // POLLERR or POLLHUP on stdin means the child's end is closed, so the rest of the input is
      // dropped.
      if (fds[inIdx].revents & (POLLERR | POLLHUP)) {
        ::close(inFd);
        inFd = -1;
      } else {
        // Writes resume at offset written: if a first write takes 65536 of 100000 bytes, the next
        // one starts at byte 65536.
        ssize_t w = ::write(inFd, stdinData.data() + written, stdinData.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 || written == stdinData.size()) {
          ::close(inFd);
          inFd = -1;
        }
      }
    }
  }
  ::close(out[0]);
  ::close(err[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child killed by a signal reports 128 plus its number, as shells do: SIGKILL (9) gives 137.
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A missing file also gives false, since access fails for it.
bool HaveTool(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

std::string SkipReason(const std::string& path) {
  return path + " is not installed (scripts/install-deps.sh installs it)";
}

bool HavePillow() {
  // The result is kept in a function-local static, so python3 is started at most once per test
  // process; -1 means not yet asked.
  static int cached = -1;
  if (cached < 0) {
    // The && short-circuits, so without the interpreter Run is never called.
    cached = HaveTool("/usr/bin/python3") && Run({"/usr/bin/python3", "-c", "import PIL"}).ExitCode == 0 ? 1 : 0;
  }
  return cached == 1;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  // istreambuf_iterator does not skip whitespace, so the bytes come back exactly as stored.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // The state is checked after the write, so both a failed open and a failed write raise.
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string SourceDir() {
  const char* dir = std::getenv("STAMPWISE_SOURCE_DIR");
  // An empty variable counts as unset.
  return dir != nullptr && *dir != '\0' ? dir : STAMPWISE_TEST_SOURCE_DIR;
}

namespace {

// Reads the next header token of a PNM, skipping whitespace and comments.
std::string NextToken(const std::string& d, std::size_t& pos) {
  while (pos < d.size()) {
    // A comment runs to the end of its line; the newline is then consumed by the whitespace
    // branch.
    if (d[pos] == '#') {
      while (pos < d.size() && d[pos] != '\n') ++pos;
    } else if (std::isspace(static_cast<unsigned char>(d[pos]))) {
      ++pos;
    } else {
      break;
    }
  }
  // At the end of the data the token is empty, which the PAM loop treats as a broken header.
  std::size_t start = pos;
  while (pos < d.size() && !std::isspace(static_cast<unsigned char>(d[pos]))) ++pos;
  return d.substr(start, pos - start);
}

}  // namespace

RgbImage ParsePnm(const std::string& d) {
  std::size_t pos = 0;
  std::string magic = NextToken(d, pos);
  RgbImage img;
  int maxval = 1, depth = 0;
  // PAM headers are KEY VALUE pairs up to ENDHDR; keys other than the four below are read with
  // their next token and ignored.
  if (magic == "P7") {
    std::string tupl;
    for (;;) {
      std::string key = NextToken(d, pos);
      if (key == "ENDHDR") break;
      if (key.empty()) throw std::runtime_error("bad PAM header");
      std::string value = NextToken(d, pos);
      if (key == "WIDTH") img.Width = std::stoi(value);
      else if (key == "HEIGHT") img.Height = std::stoi(value);
      else if (key == "DEPTH") depth = std::stoi(value);
      else if (key == "MAXVAL") maxval = std::stoi(value);
    }
  } else if (magic == "P4" || magic == "P5" || magic == "P6") {
    // P4 carries no maxval, so it keeps the initial 1; P5 has one grey sample per pixel, P6 three.
    img.Width = std::stoi(NextToken(d, pos));
    img.Height = std::stoi(NextToken(d, pos));
    if (magic != "P4") maxval = std::stoi(NextToken(d, pos));
    depth = magic == "P6" ? 3 : 1;
  } else {
    throw std::runtime_error("not a binary PNM: " + magic);
  }
  // Exactly one whitespace byte separates header and samples; skipping more would swallow a sample
  // whose value happens to be whitespace.
  ++pos;  // the single whitespace byte after the header
  // Samples above 255 take two bytes each, which this reader does not handle.
  if (maxval > 255) throw std::runtime_error("16-bit PNM not supported here");
  std::size_t pixels = static_cast<std::size_t>(img.Width) * static_cast<std::size_t>(img.Height);
  img.Rgb.resize(pixels * 3);
  if (magic == "P4") {
    // PBM rows are padded to whole bytes: width 10 needs (10 + 7) / 8 = 2 bytes per row.
    std::size_t rowBytes = (static_cast<std::size_t>(img.Width) + 7) / 8;
    if (d.size() < pos + rowBytes * static_cast<std::size_t>(img.Height)) throw std::runtime_error("short PBM");
    for (int y = 0; y < img.Height; ++y) {
      for (int x = 0; x < img.Width; ++x) {
        // Bits run most significant first and a set bit is black: x = 9 reads byte 1 of the row,
        // shifted right by 7 - 1 = 6.
        bool black = (static_cast<unsigned char>(d[pos + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
        std::uint8_t v = black ? 0 : 255;
        std::size_t o = (static_cast<std::size_t>(y) * img.Width + x) * 3;
        img.Rgb[o] = img.Rgb[o + 1] = img.Rgb[o + 2] = v;
      }
    }
    return img;
  }
  // One byte per sample and depth samples per pixel; this size check covers every index read
  // below.
  if (d.size() < pos + pixels * depth) throw std::runtime_error("short PNM");
  for (std::size_t i = 0; i < pixels; ++i) {
    auto s = [&](int c) {
      int v = static_cast<unsigned char>(d[pos + i * depth + c]);
      // Other maxvals are scaled to 0..255 with rounding: with maxval 15, sample 8 gives (2040 +
      // 7) / 15 = 136.
      return static_cast<std::uint8_t>(maxval == 255 ? v : (v * 255 + maxval / 2) / maxval);
    };
    // Depth 4 uses the first three samples; depth 1 or 2 copies the first sample into all three
    // channels.
    if (depth >= 3) {
      img.Rgb[i * 3] = s(0);
      img.Rgb[i * 3 + 1] = s(1);
      img.Rgb[i * 3 + 2] = s(2);
    } else {
      img.Rgb[i * 3] = img.Rgb[i * 3 + 1] = img.Rgb[i * 3 + 2] = s(0);
    }
  }
  return img;
}

std::string PpmOf(const TBitmap& bitmap) {
  // Maxval 255 in the header matches the single byte written per channel below.
  std::string ppm = "P6\n" + std::to_string(bitmap.Width()) + " " + std::to_string(bitmap.Height()) + "\n255\n";
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x) {
      const TColor c = bitmap.GetPixelColor(x, y);
      ppm += static_cast<char>(GetRValue(c));
      ppm += static_cast<char>(GetGValue(c));
      ppm += static_cast<char>(GetBValue(c));
    }
  }
  return ppm;
}

std::vector<std::string> FolderEntries(const std::string& dir) {
  std::vector<std::string> names;
  // directory_iterator skips . and .. but gives no fixed order, hence the sort; it throws when the
  // folder cannot be opened.
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
  // The current limits are saved so the destructor restores both soft and hard values.
  getrlimit(RLIMIT_FSIZE, &saved_);
  // Ignoring SIGXFSZ is what makes a write past the limit fail with EFBIG instead of killing the
  // process.
  oldHandler_ = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved_;
  // Only the soft limit is lowered; the hard limit stays, so the saved value can be set back.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
  setrlimit(RLIMIT_FSIZE, &saved_);
  signal(SIGXFSZ, oldHandler_);
}

namespace {

// Forks a child that exits with what work returns (127 when it throws).
pid_t ForkWork(const std::function<int()>& work) {
  // Flushing every stdio stream before fork keeps buffered output from being written twice, once
  // by each process.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  // The child leaves through _exit, so no atexit handlers or static destructors of the copied test
  // process run; an exception from work leaves code at 127.
  if (child == 0) {
    int code = 127;
    try {
      code = work();
    } catch (...) {
    }
    ::_exit(code);
  }
  return child;
}

ChildEnd EndOf(int status) {
  // A signal death reports the signal number with Signalled set; otherwise the exit status is
  // reported.
  if (WIFSIGNALED(status)) return {true, WTERMSIG(status)};
  return {false, WEXITSTATUS(status)};
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& work) {
  const pid_t child = ForkWork(work);
  int status = 0;
  // Any other result, such as a wait interrupted by a signal, raises.
  if (::waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  return EndOf(status);
}

ChildEnd RunInChild(const std::function<int()>& work, int watchdogSeconds) {
  const pid_t child = ForkWork(work);
  // steady_clock does not jump when the wall clock is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(watchdogSeconds);
  int status = 0;
  for (;;) {
    // With WNOHANG, waitpid returns 0 while the child runs, so the loop checks every 20 ms until
    // it ends or the deadline passes.
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0) throw std::runtime_error("waitpid failed");
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ChildEnd end{true, SIGKILL};
      end.TimedOut = true;
      return end;
    }
    ::usleep(20000);
  }
  return EndOf(status);
}

}  // namespace testsupport
