// Times both tools as whole processes against same-run baselines made of cat and sync, and
// prints the figures: wall and CPU time (medians), MB/s, time per record, peak memory (the peak
// resident set, which counts the page cache pages of a mapped table, and the peak anonymous
// memory, Linux's RssAnon sampled every millisecond, which is the process's own), and the
// ratios to the baselines.
//
//   csvmask   csvmask t                            (reads t.csv, writes the masked CSV,
//                                                   t.tx2 and t.tx3, all made durable)
//   baseline  cat t.csv>c1; cat c1>c2; cat c2>c3; sync c3; cat c3>c4; sync c4
//   backfill  backfill t                           (t.gpi restored before every run)
//   baseline  cat t.gpi t.tx2 t.tx3 > b1; sync b1
//
// Then backfill on ".gpi" files whose records stand in reverse, shuffled, grouped (as a real
// builder groups its points by area) and alternating-ends order, each run paired with the file
// in the masked CSV's order in the same round: outside tools may sort their points, and a
// lookup must not depend on the order. The ratios are the medians of the rounds' ratios.
//
// Usage: kit_bench --bin DIR --gen TABLE_GEN --standin GPI_STANDIN --work DIR [--reps N]
//                  [--data FILE] RECORDS...
//   DIR of --bin holds csvmask and backfill. --data names a file
//   that gets one line a size, for the plot: records, then csvmask's and backfill's time per
//   record in microseconds.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
  double wall = 0;  // seconds
  double cpu = 0;   // user + system seconds, the process and every child it waited for
  long maxRssKb = 0;
  long maxAnonKb = 0;  // the largest RssAnon seen while the process ran
};

// The RssAnon of process `pid` in kB, or -1 when it cannot be read.
long anonKb(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  std::FILE* f = std::fopen(path, "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, f)) {
    if (std::sscanf(line, "RssAnon: %ld kB", &kb) == 1) break;
  }
  std::fclose(f);
  return kb;
}

// Runs argv in `cwd` with standard output and input on /dev/null; exits on any failure, since
// a figure from a failed run would mean nothing.
Sample run(const std::vector<std::string>& argv, const std::string& cwd) {
  std::fflush(stdout);  // the child must not write out what this process has buffered
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "r", stdin)) _exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  long maxAnon = 0;
  pid_t done = 0;
  while (pid > 0 && (done = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    maxAnon = std::max(maxAnon, anonKb(pid));
    usleep(1000);
  }
  if (pid < 0 || done != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "kit_bench: %s failed in %s\n", argv[0].c_str(), cwd.c_str());
    std::exit(1);
  }
  Sample s;
  s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  s.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
          usage.ru_stime.tv_usec / 1e6;
  s.maxRssKb = usage.ru_maxrss;
  s.maxAnonKb = maxAnon;
  return s;
}

Sample shell(const std::string& script, const std::string& cwd) {
  return run({"/bin/sh", "-c", script}, cwd);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
  double wall, cpu, baseWall, baseCpu, peakMb, anonMb;
};

Figures summarise(const std::vector<Sample>& tool, const std::vector<Sample>& base) {
  std::vector<double> w, c, bw, bc;
  long peak = 0, anon = 0;
  for (const Sample& s : tool) {
    w.push_back(s.wall);
    c.push_back(s.cpu);
    peak = std::max(peak, s.maxRssKb);
    anon = std::max(anon, s.maxAnonKb);
  }
  for (const Sample& s : base) {
    bw.push_back(s.wall);
    bc.push_back(s.cpu);
  }
  return Figures{median(w), median(c), median(bw), median(bc), peak / 1024.0, anon / 1024.0};
}

int64_t fileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

void printRow(const char* tool, long records, int64_t bytes, const Figures& f) {
  std::printf(
      "| %-8s | %9ld | %8.1f | %7.3f | %7.3f | %7.1f | %8.2f | %6.2f | %6.2f | %7.3f | %7.3f "
      "| %5.2fx | %5.2fx |\n",
      tool, records, bytes / 1e6, f.wall, f.cpu, bytes / 1e6 / f.wall, f.wall / records * 1e6,
      f.peakMb, f.anonMb, f.baseWall, f.baseCpu, f.wall / f.baseWall, f.cpu / f.baseCpu);
}

}  // namespace

int main(int argc, char** argv) {
  std::string bin, gen, standin, work, dataFile;
  int reps = 5;
  std::vector<long> sizes;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bin" && i + 1 < argc) {
      bin = argv[++i];
    } else if (a == "--gen" && i + 1 < argc) {
      gen = argv[++i];
    } else if (a == "--standin" && i + 1 < argc) {
      standin = argv[++i];
    } else if (a == "--work" && i + 1 < argc) {
      work = argv[++i];
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::atoi(argv[++i]);
    } else if (a == "--data" && i + 1 < argc) {
      dataFile = argv[++i];
    } else {
      sizes.push_back(std::atol(argv[i]));
    }
  }
  if (bin.empty() || gen.empty() || standin.empty() || work.empty() || sizes.empty() || reps < 1) {
    std::fprintf(stderr,
                 "usage: kit_bench --bin DIR --gen TABLE_GEN --standin GPI_STANDIN --work DIR "
                 "[--reps N] [--data FILE] RECORDS...\n");
    return 2;
  }
  std::FILE* data = dataFile.empty() ? nullptr : std::fopen(dataFile.c_str(), "w");

  std::printf(
      "| tool     |   records | input MB | wall s  | CPU s   |    MB/s | us/record | peak MB "
      "| anon MB | base wall | base CPU | wall ratio | CPU ratio |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  for (long records : sizes) {
    const std::string dir = work + "/" + std::to_string(records);
    mkdir(dir.c_str(), 0755);
    run({gen, std::to_string(records), "t.csv"}, dir);
    std::FILE* category = std::fopen((dir + "/t.tx1").c_str(), "wb");
    std::fputs("\xE5\x9C\xB0\xE5\x90\x8D\r\n", category);  // 地名: six bytes, "123456.csv"
    std::fclose(category);

    std::vector<Sample> mask, maskBase, fill, fillBase;
    for (int r = 0; r < reps; ++r) {
      mask.push_back(run({bin + "/csvmask", "t"}, dir));
      maskBase.push_back(
          shell("cat t.csv > c1 && cat c1 > c2 && cat c2 > c3 && sync c3 && "
                "cat c3 > c4 && sync c4 && rm -f c1 c2 c3 c4",
                dir));
    }
    run({standin, "123456.csv", "pristine.gpi"}, dir);
    for (int r = 0; r < reps; ++r) {
      shell("rm -f t.gpi_org t.gp_ && cp pristine.gpi t.gpi", dir);
      fill.push_back(run({bin + "/backfill", "t"}, dir));
      fillBase.push_back(shell("cat t.gpi_org t.tx2 t.tx3 > b1 && sync b1 && rm -f b1", dir));
    }

    Figures m = summarise(mask, maskBase);
    Figures b = summarise(fill, fillBase);
    printRow("csvmask", records, fileSize(dir + "/t.csv"), m);
    printRow("backfill", records, fileSize(dir + "/pristine.gpi"), b);
    std::fflush(stdout);
    if (data) {
      std::fprintf(data, "%ld %.4f %.4f\n", records, m.wall / records * 1e6,
                   b.wall / records * 1e6);
    }
  }
  if (data) std::fclose(data);

  // The record orders, each run paired with the order as written in the same round, so that
  // the ratios compare runs made a moment apart.
  std::printf(
      "\n| record order | records | wall s  | CPU s   | us/record | wall vs as written | "
      "CPU vs as written | peak MB | anon MB |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  const char* const orders[] = {"as written", "reversed", "shuffled", "grouped", "alternating"};
  constexpr size_t kOrders = sizeof orders / sizeof orders[0];
  for (long records : sizes) {
    const std::string dir = work + "/" + std::to_string(records);
    for (size_t o = 0; o < kOrders; ++o) {
      const std::string gpi = "order" + std::to_string(o) + ".gpi";
      if (o == 0) {
        run({standin, "123456.csv", gpi}, dir);
      } else {
        run({standin, "123456.csv", gpi, std::string("--") + orders[o]}, dir);
      }
    }
    std::vector<Sample> fill[kOrders];
    for (int r = 0; r < reps; ++r) {
      for (size_t o = 0; o < kOrders; ++o) {
        shell("rm -f t.gpi_org t.gp_ && cp order" + std::to_string(o) + ".gpi t.gpi", dir);
        fill[o].push_back(run({bin + "/backfill", "t"}, dir));
      }
    }
    for (size_t o = 0; o < kOrders; ++o) {
      std::vector<double> wallRatio, cpuRatio;
      for (int r = 0; r < reps; ++r) {
        wallRatio.push_back(fill[o][r].wall / fill[0][r].wall);
        cpuRatio.push_back(fill[o][r].cpu / fill[0][r].cpu);
      }
      Figures f = summarise(fill[o], fill[o]);
      std::printf("| %-12s | %7ld | %7.3f | %7.3f | %9.2f | %17.2fx | %16.2fx | %7.2f | %7.2f |\n",
                  orders[o], records, f.wall, f.cpu, f.wall / records * 1e6, median(wallRatio),
                  median(cpuRatio), f.peakMb, f.anonMb);
    }
  }
  return 0;
}
