// The batch run: mark sets for the whole list, workers that prepare the
// files, and the GUI side that asks, writes and logs them in list order.

#include "imaging/batch.h"

#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "app/messages.h"
#include "app/routines.h"
#include "app/settings.h"
#include "core/files.h"
#include "core/picture_work.h"
#include "formats/common/reader_warnings.h"
#include "imaging/mark.h"
#include "imaging/render.h"

namespace {

std::chrono::steady_clock::time_point ClockNow(const TBatchHooks& hooks) {
  return hooks.Clock ? hooks.Clock() : std::chrono::steady_clock::now();
}

// One file of the list as the workers see it.
struct TBatchFile {
  std::string Source;
  std::string Dest;
  int WaitFor = -1;  // the earlier file whose output this one reads
};

// What a worker made of a file.
struct TBatchFileResult {
  bool Ready = false;
  TMarkRenderer::TPreparedFile Prepared;
  std::vector<std::string> Warnings;  // the readers' warnings of its loading
};

// How often the calling thread lets window events through while it waits
// for a file in work: often enough that the window repaints smoothly and
// Stop is seen at once.
constexpr auto kPumpInterval = std::chrono::milliseconds(40);

// The workers and what they hand over. Files are handed out in list order;
// a worker starts one only while
// - it lies less than the look-ahead past the file the GUI side is at
//   (so that finished outputs waiting for their turn stay few),
// - the file whose output it reads, if any, has been dealt with, and
// - fewer files are in work than the memory rule allows for the largest
//   picture seen so far.
//
// The memory rule: every worker counts what it holds against half of the
// memory (the budget). Between files that is the memory its renderer
// keeps; in a file, from the moment its first picture is about to be
// allocated (the worker's picture memory gate, which sees the picture's
// size from the reader's header before any pixel is taken), also the
// file's need (FileMemoryNeed of that picture), and any new picture
// memory the file takes beyond it. A file waits at the gate until its
// need fits beside what the others hold, or until nothing else can
// give memory back (no other file runs, idle workers have given their
// kept memory back, and it is the earliest waiting file): then it runs
// alone. A worker keeps its memory for the next file only while that
// leaves room for as many files at once as the budget holds.
class TBatchPool {
 public:
  // One worker for each mark set; every file is written with options.
  TBatchPool(std::vector<TBatchFile> files, std::vector<std::unique_ptr<TMark>> markSets,
             const TOutputOptions& options, int cores, std::uint64_t physicalMemory)
      : files_(std::move(files)),
        results_(files_.size()),
        generation_(files_.size(), 0),
        options_(options),
        cores_(cores),
        physicalMemory_(physicalMemory),
        allowed_(BatchWorkerCount(cores, physicalMemory, 0)),
        lookAhead_(static_cast<int>(markSets.size()) * 2),
        budget_(physicalMemory / 2) {
    for (std::unique_ptr<TMark>& marks : markSets) {
      workers_.push_back(std::make_unique<TWorker>(*this, std::move(marks)));
    }
    try {
      for (const std::unique_ptr<TWorker>& w : workers_) {
        TWorker* worker = w.get();
        threads_.emplace_back([this, worker] { Work(*worker); });
      }
    } catch (const std::system_error&) {
      // Fewer threads than asked for still do the work; none at all
      // cannot.
      if (threads_.empty()) throw;
    }
  }

  ~TBatchPool() { Stop(); }

  TBatchPool(const TBatchPool&) = delete;
  TBatchPool& operator=(const TBatchPool&) = delete;

  // Waits until file i is prepared and takes what was made of it. While
  // it waits, waiting (when given) is called every pump interval on this
  // thread, the pool unlocked; when it returns true the wait is given up
  // and nothing is taken.
  std::optional<TBatchFileResult> Take(int i, const std::function<bool()>& waiting) {
    const auto k = static_cast<std::size_t>(i);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!results_[k].Ready) {
      if (!waiting) {
        done_.wait(lock, [&] { return results_[k].Ready; });
        break;
      }
      if (done_.wait_for(lock, kPumpInterval, [&] { return results_[k].Ready; })) break;
      lock.unlock();
      const bool giveUp = waiting();
      lock.lock();
      if (giveUp) return std::nullopt;
    }
    TBatchFileResult taken = std::move(results_[k]);
    results_[k] = TBatchFileResult{};
    return taken;
  }

  // File i is dealt with (written, failed or passed over): what a worker
  // made of it and has not been taken is dropped, and the files after it
  // may go ahead.
  void Resolved(int i) {
    TBatchFileResult dropped;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      resolved_ = i + 1;
      if (retrying_ <= i) retrying_ = -1;
      dropped = std::move(results_[static_cast<std::size_t>(i)]);
      results_[static_cast<std::size_t>(i)] = TBatchFileResult{};
    }
    work_.notify_all();
  }

  // File i failed for lack of space while outputs after it were written
  // ahead: those outputs are dropped and the files in work after it
  // abandoned, which gives their space back, and file i and the files
  // after it are prepared again, in order, once the abandoned ones have
  // ended. False (and nothing changes) when no file after i held or was
  // writing an output, so that trying i again could not change anything.
  bool GiveBackSpaceAfter(int i) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      bool any = false;
      for (std::size_t j = static_cast<std::size_t>(i) + 1; j < results_.size(); ++j) any = any || results_[j].Ready;
      for (const std::unique_ptr<TWorker>& w : workers_) any = any || w->File > i;
      if (!any) return false;
      // The outputs' files go at once, under the lock: the second try
      // must not start before their space is back.
      for (std::size_t j = static_cast<std::size_t>(i); j < results_.size(); ++j) {
        ++generation_[j];
        results_[j] = TBatchFileResult{};
      }
      for (const std::unique_ptr<TWorker>& w : workers_) {
        if (w->File > i && !w->Abandoned) {
          w->Cancelled = true;
          w->Abandoned = true;
          ++abandoned_;
        }
      }
      next_ = std::min(next_, i);
      // The files after it wait for its second try, or they would take
      // the space again.
      retrying_ = i;
    }
    gate_.notify_all();
    work_.notify_all();
    return true;
  }

  int MostFilesAtOnce() {
    std::lock_guard<std::mutex> lock(mutex_);
    return mostHolders_;
  }

  // No file starts any more, the files in work are abandoned at their
  // next row band or stage, everything not taken is dropped, and every
  // worker has ended on return.
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopped_ = true;
      for (const std::unique_ptr<TWorker>& w : workers_) w->Cancelled = true;
    }
    work_.notify_all();
    done_.notify_all();
    gate_.notify_all();
    for (std::thread& t : threads_) {
      if (t.joinable()) t.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (TBatchFileResult& r : results_) r = TBatchFileResult{};
  }

 private:
  // A worker as the pool sees it; it is also the gate its thread's
  // pictures pass (every member but Cancelled, Marks and Renderer is
  // guarded by mutex_).
  struct TWorker : TPictureMemoryGate {
    TWorker(TBatchPool& pool, std::unique_ptr<TMark> marks) : Pool(pool), Marks(std::move(marks)) {}
    void Admit(std::size_t bytes, std::size_t newBytes) override { Pool.AdmitMemory(*this, bytes, newBytes); }

    TBatchPool& Pool;
    // What its thread draws and writes with, its own: no other thread
    // touches them once the thread runs (the mark set is loaded on the
    // calling thread before), and the renderer scratches in pictures of
    // its own, never in the settings object's.
    const std::unique_ptr<TMark> Marks;
    TMarkRenderer Renderer;
    std::atomic<bool> Cancelled{false};  // its file is abandoned
    int File = -1;            // the file in work, -1 for none
    bool Abandoned = false;   // that file was abandoned to give space back
    bool Admitted = false;    // the file counts as in work by the memory rule
    bool Waiting = false;     // it waits at the gate
    bool TrimWanted = false;  // idle, it is asked to give its kept memory back
    std::uint64_t Kept = 0;    // the memory its renderer kept from earlier files
    std::uint64_t Need = 0;    // the file's need, from its largest picture so far
    std::uint64_t Taken = 0;   // new picture memory the file took
    std::uint64_t Charge = 0;  // what it counts against the budget
  };

  // What a worker in a file counts: its kept memory serves the file's
  // pictures, and whatever new memory they took beyond it counts as well.
  static std::uint64_t Wanted(const TWorker& w) { return std::max({w.Kept, w.Need, w.Kept + w.Taken}); }

  void SetCharge(TWorker& w, std::uint64_t charge) {
    held_ = held_ - w.Charge + charge;
    w.Charge = charge;
  }

  // The gate: a picture of bytes is about to be allocated by w's thread.
  void AdmitMemory(TWorker& w, std::size_t bytes, std::size_t newBytes) {
    std::unique_lock<std::mutex> lock(mutex_);
    w.Taken += newBytes;
    const std::uint64_t need = std::max<std::uint64_t>(FileMemoryNeed(static_cast<std::int64_t>(bytes)), 1);
    if (need > largestNeed_) {
      largestNeed_ = need;
      allowed_ = BatchWorkerCount(cores_, physicalMemory_, largestNeed_);
    }
    w.Need = std::max(w.Need, need);
    if (!w.Admitted || Wanted(w) > w.Charge) {
      // Its first picture, or a larger one than the file needed so far.
      w.Waiting = true;
      if (w.Admitted) ++admittedWaiting_;
      gate_.wait(lock, [&] { return w.Cancelled || MayGo(w); });
      w.Waiting = false;
      if (w.Admitted) --admittedWaiting_;
      if (w.Cancelled) throw EWorkCancelled();
      if (!w.Admitted) {
        w.Admitted = true;
        ++holders_;
        mostHolders_ = std::max(mostHolders_, holders_);
      }
    }
    // Memory beyond the estimate counts too; nothing waits for it.
    SetCharge(w, std::max(w.Charge, Wanted(w)));
  }

  // Whether w's file may go on with what it wants now.
  bool MayGo(TWorker& w) {
    const std::uint64_t wanted = Wanted(w);
    if (budget_ == 0 || held_ - w.Charge + wanted <= budget_) return true;
    // It does not fit: it runs alone only when no other file runs (which
    // would give memory back), none that waits comes before it, and the
    // idle workers have given back what they kept.
    if (holders_ - admittedWaiting_ > 0) return false;
    for (const std::unique_ptr<TWorker>& other : workers_) {
      if (other.get() != &w && other->Waiting && other->File < w.File) return false;
    }
    bool trimming = false;
    for (const std::unique_ptr<TWorker>& other : workers_) {
      if (other->File < 0 && other->Charge > 0) {
        other->TrimWanted = true;
        trimming = true;
      }
    }
    if (trimming) work_.notify_all();
    return !trimming;
  }

  // Whether a worker may keep memory of kept bytes for its next file: the
  // memory all workers keep must leave room for as many files of the
  // largest need at once as the budget holds.
  bool MayKeep(const TWorker& w, std::uint64_t kept) const {
    if (budget_ == 0 || largestNeed_ == 0) return true;
    std::uint64_t totalKept = kept;
    for (const std::unique_ptr<TWorker>& other : workers_) {
      if (other.get() != &w) totalKept += other->Kept;
    }
    const std::uint64_t slots = std::clamp<std::uint64_t>(budget_ / largestNeed_, 1, workers_.size());
    return totalKept + slots * largestNeed_ <= budget_;
  }

  bool MayStart() const {
    if (next_ >= static_cast<int>(files_.size()) || abandoned_ > 0) return false;
    if (retrying_ >= 0 && next_ > retrying_) return false;
    return busy_ < allowed_ && next_ < resolved_ + lookAhead_ &&
           files_[static_cast<std::size_t>(next_)].WaitFor < resolved_;
  }

  void Work(TWorker& w) {
    TMarkRenderer& renderer = w.Renderer;
    const auto keptBytes = [&] { return static_cast<std::uint64_t>(renderer.WorkMemoryBytes()); };
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] {
        // Files the GUI side has passed over need no work.
        next_ = std::max(next_, resolved_);
        return stopped_ || w.TrimWanted || MayStart();
      });
      if (stopped_) break;
      if (w.TrimWanted) {
        w.TrimWanted = false;
        lock.unlock();
        renderer.ReleaseWorkMemory();
        const std::uint64_t kept = keptBytes();
        lock.lock();
        w.Kept = kept;
        SetCharge(w, kept);
        gate_.notify_all();
        continue;
      }
      const int i = next_++;
      const auto k = static_cast<std::size_t>(i);
      const unsigned generation = generation_[k];
      ++busy_;
      w.File = i;
      w.Cancelled = false;
      w.Abandoned = false;
      w.Admitted = false;
      w.Need = 0;
      w.Taken = 0;
      const TBatchFile& file = files_[k];
      lock.unlock();

      TBatchFileResult made;
      {
        const TPictureWorkScope scope(&w, &w.Cancelled);
        TReaderWarningCapture capture;
        try {
          made.Prepared = renderer.PrepareFile(*w.Marks, file.Source, file.Dest, options_);
        } catch (...) {
          // Whatever escapes the file's work fails that file alone.
          made.Prepared = TMarkRenderer::TPreparedFile{};
        }
        made.Warnings = capture.Take();
      }
      made.Ready = true;
      // The last picture goes; its memory stays for the next one, which
      // then need not hold the two at once when it cannot use it.
      renderer.Composite.SetSize(0, 0);
      std::uint64_t kept = keptBytes();

      lock.lock();
      if (kept > 0 && !MayKeep(w, kept)) {
        lock.unlock();
        renderer.ReleaseWorkMemory();
        kept = keptBytes();
        lock.lock();
      }
      // A file passed over, abandoned or dropped meanwhile is not handed
      // on; its output goes before the file counts as ended, so that a
      // file tried again for space finds that space back. (Decided after
      // the last unlocking above, so that it still holds when stored.)
      const bool handOn = i >= resolved_ && !stopped_ && generation == generation_[k];
      if (!handOn) {
        lock.unlock();
        made = TBatchFileResult{};
        lock.lock();
      }
      --busy_;
      if (w.Admitted) --holders_;
      w.Admitted = false;
      if (w.Abandoned) --abandoned_;
      w.Abandoned = false;
      w.File = -1;
      w.Kept = kept;
      SetCharge(w, kept);
      if (handOn) results_[k] = std::move(made);
      done_.notify_all();
      work_.notify_all();
      gate_.notify_all();
    }
  }

  const std::vector<TBatchFile> files_;
  std::vector<TBatchFileResult> results_;
  std::vector<unsigned> generation_;  // a file handed out again starts a new one
  const TOutputOptions options_;
  std::vector<std::unique_ptr<TWorker>> workers_;
  const int cores_;
  const std::uint64_t physicalMemory_;

  std::mutex mutex_;
  std::condition_variable work_;  // a worker may start a file, or must end
  std::condition_variable done_;  // a file is prepared
  std::condition_variable gate_;  // memory was given back, or a file abandoned
  int allowed_;
  const int lookAhead_;
  std::uint64_t largestNeed_ = 0;
  const std::uint64_t budget_;  // half the physical memory (0: not known)
  std::uint64_t held_ = 0;      // the workers' charges
  int holders_ = 0;             // files in work by the memory rule
  int admittedWaiting_ = 0;     // of those, the ones waiting for more
  int mostHolders_ = 0;
  int abandoned_ = 0;  // files abandoned for space that have not ended yet
  int retrying_ = -1;  // a file tried again for space, alone; -1 for none
  int next_ = 0;       // the next file to hand out
  int resolved_ = 0;   // the files before this one are dealt with
  int busy_ = 0;       // files in work
  bool stopped_ = false;
  std::vector<std::thread> threads_;  // last: they end before the rest goes
};

// The file a path names, with links and "." or ".." steps resolved as far
// as they lead: the whole path when it exists, else its folder.
std::string ResolvedPath(const std::string& path) {
  if (char* full = ::realpath(path.c_str(), nullptr)) {
    std::string resolved(full);
    std::free(full);
    return resolved;
  }
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return path;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  if (char* full = ::realpath(folder.c_str(), nullptr)) {
    std::string resolved(full);
    std::free(full);
    if (resolved.back() != '/') resolved += '/';
    return resolved + path.substr(slash + 1);
  }
  return path;
}

}  // namespace

int BatchWorkerCount(int cores, std::uint64_t physicalMemory, std::uint64_t memoryPerFile) {
  int workers = std::max(cores, 1);
  if (physicalMemory > 0 && memoryPerFile > 0) {
    const std::uint64_t fit = (physicalMemory / 2) / memoryPerFile;
    if (fit < static_cast<std::uint64_t>(workers)) workers = static_cast<int>(fit);
  }
  return std::max(workers, 1);
}

std::uint64_t FileMemoryNeed(std::int64_t pictureBytes) {
  return pictureBytes > 0 ? static_cast<std::uint64_t>(pictureBytes) * 4 : 0;
}

int MachineCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

std::uint64_t PhysicalMemory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::vector<int> SourceDependencies(const std::vector<std::string>& sources, const std::vector<std::string>& outputs) {
  std::vector<int> waitFor(sources.size(), -1);
  std::map<std::string, int> written;  // a resolved output path and the last file writing it
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const auto found = written.find(ResolvedPath(sources[i]));
    if (found != written.end()) waitFor[i] = found->second;
    if (i >= outputs.size()) continue;
    // The name itself, and where it leads when it is a link that a write
    // goes through.
    const std::string& output = outputs[i];
    const std::string::size_type slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : output.substr(0, slash + 1);
    std::string named = ResolvedPath(folder);
    if (named.back() != '/') named += '/';
    written[named + output.substr(slash == std::string::npos ? 0 : slash + 1)] = static_cast<int>(i);
    written[ResolvedPath(output)] = static_cast<int>(i);
  }
  return waitFor;
}

TBatchResult RunBatch(const std::vector<std::string>& markFiles, const std::vector<std::string>& sources,
                      const std::string& folder, const TBatchHooks& hooks) {
  TBatchResult result;
  result.Total = static_cast<int>(sources.size());
  const auto start = ClockNow(hooks);

  // The settings as they stand now serve the whole run; the workers get
  // copies and never read the settings object.
  const TProgramInfo& settings = ProgramInfo();
  const TOutputOptions options = CurrentOutputOptions();
  const TOutputType outputType = settings.OutputFileType;
  const int workers =
      std::clamp(hooks.Workers > 0 ? hooks.Workers : MachineCores(), 1, std::max(1, result.Total));

  // One mark set per worker, all loaded here: a damaged mark file ends the
  // run before any file.
  std::vector<std::unique_ptr<TMark>> markSets;
  for (int w = 0; w < workers; ++w) {
    auto marks = std::make_unique<TMark>();
    marks->GifDisableAnimate = settings.GifDisableAnimate;
    marks->GifMarkFirst = settings.GifMarkFirst;
    marks->AddMarkFiles(markFiles);
    marks->LoadMarks();
    markSets.push_back(std::move(marks));
  }

  // Texts are joined piece by piece: a language text is never a pattern.
  const std::string failedText = GetMessageText(msg::LogFailed);
  const std::string questionText = GetMessageText(msg::OverwriteQuestion);
  const std::string outputFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";

  std::vector<std::string> dests;
  dests.reserve(sources.size());
  for (const std::string& source : sources) {
    dests.push_back(MakeOutputFileName(outputFolder + ExtractFileName(source), outputType));
  }
  std::vector<TBatchFile> files;
  const std::vector<int> waitFor = SourceDependencies(sources, dests);
  for (std::size_t i = 0; i < sources.size(); ++i) files.push_back({sources[i], dests[i], waitFor[i]});

  std::unique_ptr<TBatchPool> pool;
  if (!files.empty()) {
    pool = std::make_unique<TBatchPool>(std::move(files), std::move(markSets), options, workers,
                                        hooks.Memory > 0 ? hooks.Memory : PhysicalMemory());
  }

  // While the calling thread waits for a file in work, the window's
  // events go through as between files, and Stop is seen there too.
  std::function<bool()> waiting;
  if (hooks.ProcessMessages || hooks.StopRequested) {
    waiting = [&hooks] {
      if (hooks.ProcessMessages) hooks.ProcessMessages();
      return hooks.StopRequested && hooks.StopRequested();
    };
  }

  TOverwriteRule overwrite;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const int index = static_cast<int>(i);
    if (hooks.StopRequested && hooks.StopRequested()) {
      result.Log.Add("Stop Convert");
      result.Stopped = true;
      break;
    }
    const std::string& source = sources[i];
    const std::string& dest = dests[i];

    // A link at the output name counts as a file there: answered Yes, the
    // link itself is replaced, so the output never lands outside the
    // folder.
    const auto ask = [&] { return hooks.QueryOverwrite ? hooks.QueryOverwrite(dest + questionText) : owNo; };
    if (!overwrite.ReplacesAll() && NameTaken(dest) && !overwrite.Replace(ask)) {
      pool->Resolved(index);
      continue;
    }

    // A file that failed for lack of space while later outputs were
    // written ahead gets their space and one more try, so that the files
    // that fail are those one file at a time would fail.
    TBatchFileResult made;
    bool converted = false;
    bool abandoned = false;
    for (int attempt = 0;; ++attempt) {
      std::optional<TBatchFileResult> taken = pool->Take(index, waiting);
      if (!taken) {
        abandoned = true;
        break;
      }
      made = std::move(*taken);
      converted = CommitPreparedFile(made.Prepared);
      if (converted || !made.Prepared.OutOfSpace || attempt > 0 || !pool->GiveBackSpaceAfter(index)) break;
    }
    if (abandoned) {
      // Stop came while the file was still in work: it is abandoned
      // unwritten, as the files after it are, rather than waited for.
      result.Log.Add("Stop Convert");
      result.Stopped = true;
      break;
    }
    pool->Resolved(index);
    for (const std::string& warning : made.Warnings) PostReaderWarning(warning);
    if (converted) {
      ++result.Converted;
      result.Log.Add(std::to_string(result.Converted) + "." + OutputDescription(made.Prepared.JpegQuality) + " " +
                     source + " => " + dest);
    } else {
      result.Log.Add(failedText + " " + source + " => " + dest);
    }
    if (hooks.Progress) hooks.Progress(index, ExtractFileName(dest));
    if (hooks.ProcessMessages) hooks.ProcessMessages();
  }
  // Nothing after the last written file: the files in work are abandoned,
  // the workers end, and what they made beyond it goes without a trace.
  if (pool) {
    pool->Stop();
    result.MostFilesAtOnce = pool->MostFilesAtOnce();
    pool.reset();
  }

  result.ElapsedSeconds = std::chrono::duration_cast<std::chrono::seconds>(ClockNow(hooks) - start).count();
  result.Log.Insert(0, GetMessageText(msg::LogElapsedSeconds) + std::to_string(result.ElapsedSeconds));
  result.Log.Insert(0, GetMessageText(msg::LogConvertedCount) + std::to_string(result.Converted) + "/" +
                           std::to_string(result.Total));
  result.Log.Insert(0, GetMessageText(msg::LogHead));
  return result;
}
