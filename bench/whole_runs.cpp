// The four panels' runs against their peers, each side measured as a user meets it: a whole
// process from start to exit (start-up included), its processor time (user + system, every
// thread) and peak resident memory as the system accounts them, through /usr/bin/time. The sides
// of a piece of work run interleaved, round by round in a rotating order, so that a machine whose
// load drifts moves every side alike; min, median and max of the rounds are printed. Every side's
// output is checked after each run, outside the figures.
//
// The files are served by nginx on 127.0.0.1 from a folder this program writes (sendfile, keep-
// alive), so that the server costs little and the same for every side. Peers run in their best
// ordinary form: curl -Z with a config file, wget2 with threads, `sed -i` once per group of files.
//
//   keyword   1,500 pictures from 50 search pages, 16 threads; curl and wget2 fetch the pictures
//             only (they cannot read the search answers)
//   small     batch of 5,000 x 10 KB pictures, 16 threads
//   large     batch of 200 x 5 MB files streamed to the disk, 16 threads
//   article   200 articles (4 encodings) of 20 pictures each; the peer is curl for the 4,000
//             pictures, then one `sed -i` over the articles of one byte width and one over the
//             UTF-16 ones (the articles copied to its folder before it starts)
//   crawl     a site of 600 pages and 6,000 pictures to depth 3, 16 threads, against
//             `wget2 -r -l 3 --max-threads 16 -A jpg`
//
// Usage: bench_whole_runs [--rounds=N] [--keep] [WORK...]   (default: 5 rounds, every work)
//        bench_whole_runs --serve [WORK...]: only serves, and prints each side's command, until the
//        standard input ends (for profiling one side alone)
// Our side is this program again: bench_whole_runs --ours KIND ARGS..., one run of the panel's
// real run in an offscreen window, exiting 0 when the run ended.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/article_panel.h"
#include "app/batch_panel.h"
#include "app/keyword_panel.h"
#include "app/site_panel.h"
#include "controls/combo_box.h"
#include "platform/code_editor.h"
#include "platform/core/desktop.h"
#include "platform/core/text.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr const char* kOursFlag = "--ours";
constexpr int kThreads = 16;

// ---- the served files ----

constexpr int kSearchPages = 50;
constexpr int kPerSearchPage = 30;
constexpr int kKeywordPictures = kSearchPages * kPerSearchPage;
constexpr int kArticles = 200;
constexpr int kPerArticle = 20;
constexpr int kArticlePictures = kArticles * kPerArticle;
constexpr int kSections = 24;
constexpr int kLeaves = 575;
constexpr int kSitePages = 1 + kSections + kLeaves;
constexpr int kPerSitePage = 10;
constexpr int kSitePictures = kSitePages * kPerSitePage;

struct Batch {
  const char* folder;     // under the served root
  const char* extension;  // of the served names
  int count;
  size_t size;
  int typeIndex;  // the panel's download type: 0 pictures (in memory), 5 files (streamed)
};
const Batch kSmall = {"s", "png", 5000, 10 * 1024, 0};
const Batch kLarge = {"b", "bin", 200, 5 * 1024 * 1024, 5};

size_t KeywordPictureSize(int i) { return (10 + (i * 7919) % 191) * 1024; }
size_t ArticlePictureSize(int i) { return (2 + (i * 7919) % 39) * 1024; }
size_t SitePictureSize(int i) { return (2 + (i * 7919) % 29) * 1024; }

// A picture: a JPEG start, its number in decimal at offset 6, then a pattern that differs by
// number.
std::string Picture(int i, size_t size) {
  std::string bytes(size, '\0');
  bytes.replace(0, 5, std::string("\xFF\xD8\xFF\xE0\0", 5));
  for (size_t k = 5; k < bytes.size(); k += 64) bytes[k] = static_cast<char>(i * 31 + k);
  const std::string tag = std::to_string(i);
  bytes.replace(6, tag.size(), tag);
  return bytes;
}

// The number a picture carries at offset 6, or -1.
int PictureNumber(const std::string& bytes) {
  int number = -1;
  for (size_t k = 6; k < bytes.size() && k < 12 && bytes[k] >= '0' && bytes[k] <= '9'; ++k)
    number = (number < 0 ? 0 : number * 10) + (bytes[k] - '0');
  return number;
}

// A batch item: a PNG start, its 16-byte tag, then a shared random base.
const std::string& BatchBase() {
  static const std::string base = [] {
    std::string bytes(kLarge.size, '\0');
    uint32_t x = 2463534242u;
    for (char& c : bytes) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    bytes.replace(0, 9, std::string("\x89PNG\r\n\x1a\n\0", 9));
    return bytes;
  }();
  return base;
}
std::string BatchItem(const Batch& batch, int i) {
  std::string tag = std::to_string(i);
  tag.resize(16, ' ');
  return BatchBase().substr(0, 9) + tag + BatchBase().substr(25, batch.size - 25);
}

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec) return bytes;
  bytes.resize(static_cast<size_t>(size));
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!in) bytes.clear();
  return bytes;
}

void WriteWhole(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Host(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// The articles: a paragraph in their encoding and 20 pictures each.
enum class Kind { kUtf8Mark, kUtf8, kGbk, kUtf16 };
Kind KindOf(int article) { return static_cast<Kind>(article % 4); }
std::string ArticleName(int article) { return "a" + std::to_string(article) + ".html"; }
std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += c, out += '\0';
  return out;
}
std::string ArticleBytes(int port, int article) {
  std::string body;
  for (int j = 0; j < kPerArticle; ++j) {
    const int i = article * kPerArticle + j;
    body += "<p>paragraph " + std::to_string(j) + "</p>\r\n<img src=\"" + Host(port) + "/a/" +
            std::to_string(i) + ".jpg\">\r\n";
  }
  switch (KindOf(article)) {
    case Kind::kUtf8Mark:
      return "\xEF\xBB\xBF<html><body><p>\xE4\xB8\xAD\xE6\x96\x87</p>" + body + "</body></html>";
    case Kind::kUtf8:
      return "<html><head><meta charset=\"utf-8\"></head><body><p>\xE4\xB8\xAD\xE6\x96\x87</p>" +
             body + "</body></html>";
    case Kind::kGbk:
      return "<html><head><meta charset=\"gbk\"></head><body><p>\xD6\xD0\xCE\xC4</p>" + body +
             "</body></html>";
    case Kind::kUtf16:
      return "\xFF\xFE" + Utf16Le("<html><body>" + body + "</body></html>");
  }
  return {};
}

// The site: the index links every section, a section its leaves, a leaf back to the index and its
// section; each page shows 10 pictures. Leaves do not link each other, so that every picture lies
// at one depth whichever way a crawler meets its page.
std::string SitePictures(int page) {
  std::string html;
  for (int k = 0; k < kPerSitePage; ++k) {
    const int n = page * kPerSitePage + k;
    html += "<img src=\"/p/" + std::to_string(n) + ".jpg\" alt=\"p" + std::to_string(n) + "\">\n";
  }
  return html;
}
std::string SiteHtml(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body>\n" + body + "</body></html>\n";
}
void WriteSite(const fs::path& root) {
  int page = 0;
  std::string index = SitePictures(page++);
  for (int s = 0; s < kSections; ++s)
    index += "<a href=\"/s" + std::to_string(s) + "/index.html\">s" + std::to_string(s) + "</a>\n";
  WriteWhole(root / "index.html", SiteHtml("index", index));
  for (int s = 0; s < kSections; ++s) {
    std::string body = SitePictures(page++) + "<a href=\"../index.html\">home</a>\n";
    for (int leaf = s; leaf < kLeaves; leaf += kSections)
      body += "<a href=\"l" + std::to_string(leaf) + ".html\">" + std::to_string(leaf) + "</a>\n";
    WriteWhole(root / ("s" + std::to_string(s)) / "index.html",
               SiteHtml("s" + std::to_string(s), body));
  }
  for (int leaf = 0; leaf < kLeaves; ++leaf) {
    const std::string body =
        SitePictures(page++) + "<a href=\"/index.html\">home</a><a href=\"index.html\">up</a>\n";
    WriteWhole(root / ("s" + std::to_string(leaf % kSections)) / ("l" + std::to_string(leaf) + ".html"),
               SiteHtml("l" + std::to_string(leaf), body));
  }
  for (int i = 0; i < kSitePictures; ++i)
    WriteWhole(root / "p" / (std::to_string(i) + ".jpg"), Picture(i, SitePictureSize(i)));
}

// Everything nginx serves, under root/www (the files) and root/site (the crawled site).
void WriteServedFiles(const fs::path& root, int port) {
  const fs::path www = root / "www";
  fs::remove_all(www);
  fs::remove_all(root / "site");
  for (int i = 0; i < kKeywordPictures; ++i)
    WriteWhole(www / "k" / (std::to_string(i) + ".jpg"), Picture(i, KeywordPictureSize(i)));
  for (int first = 0; first < kKeywordPictures + kPerSearchPage; first += kPerSearchPage) {
    std::string json = "{\"total\":1500,\"list\":[";
    for (int i = first; i < first + kPerSearchPage && i < kKeywordPictures; ++i) {
      if (i > first) json += ",";
      json += "{\"title\":\"t" + std::to_string(i) +
              "\",\"width\":\"800\",\"height\":\"600\",\"imgsize\":\"1\",\"imgtype\":\"jpg\","
              "\"img\":\"" +
              Host(port) + "/k/" + std::to_string(i) + ".jpg\"}";
    }
    WriteWhole(www / "j" / (std::to_string(first) + ".json"), json + "]}");
  }
  for (const Batch* batch : {&kSmall, &kLarge})
    for (int i = 0; i < batch->count; ++i)
      WriteWhole(www / batch->folder / (std::to_string(i) + "." + batch->extension),
                 BatchItem(*batch, i));
  for (int i = 0; i < kArticlePictures; ++i)
    WriteWhole(www / "a" / (std::to_string(i) + ".jpg"), Picture(i, ArticlePictureSize(i)));
  WriteSite(root / "site");
}

// ---- nginx ----

// A free port on 127.0.0.1 as the system hands one out.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool Accepts(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

class Nginx {
 public:
  // Starts nginx on two loopback ports (the files, the site); false when it did not come up.
  bool Start(const fs::path& root, int filesPort, int sitePort) {
    const fs::path conf = root / "nginx.conf";
    std::ofstream(conf)
        << "worker_processes 2;\n"
           "user root;\n"
           "error_log "
        << (root / "nginx.err").string()
        << " error;\n"
           "pid "
        << (root / "nginx.pid").string()
        << ";\n"
           "events { worker_connections 4096; }\n"
           "http {\n"
           "  access_log off;\n"
           // Pages of one size written in one second would share an ETag, which wget2 takes for
           // a page it has already read.
           "  etag off;\n"
           "  sendfile on; tcp_nopush on; tcp_nodelay on;\n"
           "  keepalive_requests 1000000; keepalive_timeout 60;\n"
           "  types { image/jpeg jpg; image/png png; application/octet-stream bin; text/html html;\n"
           "          application/json json; }\n"
           "  client_body_temp_path "
        << (root / "tmp").string()
        << ";\n"
           "  server {\n"
           "    listen 127.0.0.1:"
        << filesPort
        << ";\n"
           "    root "
        << (root / "www").string()
        << ";\n"
           "    location = /j { default_type application/json; try_files /j/$arg_sn.json =404; }\n"
           "  }\n"
           "  server {\n"
           "    listen 127.0.0.1:"
        << sitePort
        << ";\n"
           "    root "
        << (root / "site").string()
        << ";\n"
           "  }\n"
           "}\n";
    fs::create_directories(root / "tmp");
    std::string prefix = root.string() + "/";
    std::string confText = conf.string();
    std::vector<std::string> args = {"/usr/sbin/nginx", "-p", prefix, "-c", confText, "-g",
                                     "daemon off;"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Forked rather than spawned so that it ends with this program, however this one ends.
    pid_ = fork();
    if (pid_ < 0) {
      pid_ = 0;
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGQUIT);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execv(argv[0], argv.data());
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      if (Accepts(filesPort) && Accepts(sitePort)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  ~Nginx() {
    if (pid_ <= 0) return;
    kill(pid_, SIGQUIT);
    waitpid(pid_, nullptr, 0);
  }

 private:
  pid_t pid_ = 0;
};

// ---- one side's run ----

struct Figures {
  bool ran = false;   // started and exited 0
  bool same = false;  // its output as expected
  double wall = 0, cpu = 0, peakMiB = 0;
  long voluntary = 0, involuntary = 0;  // context switches
};

// Runs a command (no shell) through /usr/bin/time, which reports the program's processor time,
// peak memory and context switches: a child's peak as the system counts it starts from the
// process that started it, and time is small. Standard output and error go to /dev/null.
Figures RunMeasured(const std::vector<std::string>& command) {
  Figures figures;
  char report[] = "/tmp/bench_usage_XXXXXX";
  const int reportFd = mkstemp(report);
  if (reportFd < 0) return figures;
  close(reportFd);
  std::vector<std::string> args = {"/usr/bin/time", "-q", "-f", "%x %U %S %M %w %c", "-o", report,
                                   "--"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(report);
    int exitCode = -1;
    double user = 0, system = 0, peakKiB = 0;
    if (WIFEXITED(status) &&
        in >> exitCode >> user >> system >> peakKiB >> figures.voluntary >> figures.involuntary) {
      figures.ran = exitCode == 0;
      figures.cpu = user + system;
      figures.peakMiB = peakKiB / 1024.0;
    }
  }
  unlink(report);
  return figures;
}

// ---- the checks ----

// Every regular file under a folder.
std::vector<fs::path> FilesUnder(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path());
  return files;
}

// Exactly the numbered pictures 0..count-1, each once and byte for byte, whatever their names.
bool HoldsNumberedPictures(const fs::path& folder, int count, size_t (*size)(int)) {
  std::vector<bool> seen(static_cast<size_t>(count), false);
  int files = 0;
  for (const fs::path& path : FilesUnder(folder)) {
    ++files;
    const std::string bytes = ReadWhole(path);
    const int n = PictureNumber(bytes);
    if (n < 0 || n >= count || seen[static_cast<size_t>(n)] || bytes != Picture(n, size(n)))
      return false;
    seen[static_cast<size_t>(n)] = true;
  }
  return files == count;
}

// Exactly the batch, named by number, byte for byte.
bool HoldsBatch(const fs::path& folder, const Batch& batch) {
  int files = 0;
  std::set<int> seen;
  for (const fs::path& path : FilesUnder(folder)) {
    // The name is the number; the extension is the saving side's choice.
    ++files;
    const int i = std::atoi(path.stem().c_str());
    if (!seen.insert(i).second || ReadWhole(path) != BatchItem(batch, i)) return false;
  }
  return files == batch.count;
}

// Every file under a folder by its relative path, as its size and a hash of its bytes.
std::map<std::string, std::pair<size_t, size_t>> Listing(const fs::path& folder) {
  std::map<std::string, std::pair<size_t, size_t>> files;
  for (const fs::path& path : FilesUnder(folder)) {
    const std::string bytes = ReadWhole(path);
    files[fs::relative(path, folder).string()] = {bytes.size(), std::hash<std::string>{}(bytes)};
  }
  return files;
}

// ---- the work ----

struct Side {
  std::string name;
  std::function<void()> prepare;  // before the run, outside the figures
  std::function<std::vector<std::string>()> command;
  std::function<bool()> check;  // after the run, outside the figures
  std::vector<Figures> rounds;
};

struct Work {
  std::string key, title;
  int files = 0;  // files each side saves
  std::vector<Side> sides;
};

struct Setup {
  fs::path root, out;
  std::string self;
  int port = 0, sitePort = 0;
};

std::string CurlConfig(const fs::path& file, const std::vector<std::pair<std::string, fs::path>>& items) {
  std::ofstream out(file);
  for (const auto& [url, path] : items)
    out << "url = \"" << url << "\"\noutput = \"" << path.string() << "\"\n";
  return file.string();
}

std::vector<std::string> Curl(const std::string& config) {
  return {"/usr/bin/curl", "--silent", "--fail", "-Z", "--parallel-max", std::to_string(kThreads),
          "-K", config};
}

std::vector<std::string> Wget2List(const std::string& list, const fs::path& folder) {
  return {"/usr/bin/wget2",    "--quiet",          "--max-threads=" + std::to_string(kThreads),
          "--no-robots",       "--input-file=" + list,
          "--directory-prefix=" + folder.string()};
}

// A fresh, empty folder.
void Fresh(const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
}

Work KeywordWork(const Setup& s) {
  Work work{"keyword", "keyword run, 1,500 pictures (50 search pages)", kKeywordPictures, {}};
  const fs::path ours = s.out / "keyword-ours", curl = s.out / "keyword-curl",
                 wget2 = s.out / "keyword-wget2";
  std::vector<std::pair<std::string, fs::path>> items;
  std::ofstream list(s.out / "keyword.txt");
  for (int i = 0; i < kKeywordPictures; ++i) {
    const std::string url = Host(s.port) + "/k/" + std::to_string(i) + ".jpg";
    items.push_back({url, curl / (std::to_string(i) + ".jpg")});
    list << url << "\n";
  }
  const std::string config = CurlConfig(s.out / "keyword.cfg", items);
  auto check = [](fs::path folder) {
    return [folder] { return HoldsNumberedPictures(folder, kKeywordPictures, KeywordPictureSize); };
  };
  work.sides.push_back({"ours", [=] { fs::remove_all(ours); },
                        [=] { return std::vector<std::string>{s.self, kOursFlag, "keyword", Host(s.port), ours.string()}; },
                        check(ours), {}});
  work.sides.push_back({"curl -Z", [=] { Fresh(curl); }, [=] { return Curl(config); },
                        check(curl), {}});
  work.sides.push_back({"wget2", [=] { Fresh(wget2); },
                        [=] { return Wget2List((s.out / "keyword.txt").string(), wget2); },
                        check(wget2), {}});
  return work;
}

Work BatchWork(const Setup& s, const Batch& batch, const std::string& key, const std::string& title) {
  Work work{key, title, batch.count, {}};
  const fs::path ours = s.out / (key + "-ours"), curl = s.out / (key + "-curl"),
                 wget2 = s.out / (key + "-wget2");
  const fs::path list = s.out / (key + ".txt");
  std::vector<std::pair<std::string, fs::path>> items;
  {
    std::ofstream out(list);
    for (int i = 0; i < batch.count; ++i) {
      const std::string name = std::to_string(i) + "." + batch.extension;
      const std::string url = Host(s.port) + "/" + batch.folder + "/" + name;
      items.push_back({url, curl / name});
      out << url << "\n";
    }
  }
  const std::string config = CurlConfig(s.out / (key + ".cfg"), items);
  const Batch* b = &batch;
  auto check = [b](fs::path folder) { return [folder, b] { return HoldsBatch(folder, *b); }; };
  work.sides.push_back({"ours", [=] { fs::remove_all(ours); },
                        [=] {
                          return std::vector<std::string>{s.self, kOursFlag, "batch", list.string(),
                                                          ours.string(),
                                                          std::to_string(b->typeIndex)};
                        },
                        check(ours), {}});
  work.sides.push_back({"curl -Z", [=] { Fresh(curl); }, [=] { return Curl(config); },
                        check(curl), {}});
  work.sides.push_back({"wget2", [=] { Fresh(wget2); }, [=] { return Wget2List(list.string(), wget2); },
                        check(wget2), {}});
  return work;
}

// The sed expression that turns the served picture addresses into "./img/<n>.jpg"; in UTF-16
// articles every character is followed by its zero byte.
std::string SedExpression(int port, bool utf16) {
  const std::string zero = utf16 ? "\\x00" : "";
  auto spread = [&](const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
      out += c == '.' ? std::string("\\.") : std::string(1, c);
      out += zero;
    }
    return out;
  };
  const std::string host = Host(port) + "/a/";
  std::string replacement;
  for (char c : std::string("./img/")) replacement += std::string(1, c) + zero;
  return "s#" + spread(host) + "\\(\\([0-9]" + zero + "\\)*\\)" + spread(".jpg") + "#" +
         replacement + "\\1" + spread(".jpg") + "#g";
}

Work ArticleWork(const Setup& s) {
  Work work{"article", "article re-save, 200 articles, 4,000 pictures", kArticlePictures + kArticles,
            {}};
  const fs::path articles = s.out / "articles";
  const fs::path ours = articles / "转存文章";
  const fs::path peer = s.out / "article-peer";
  Fresh(articles);
  for (int a = 0; a < kArticles; ++a) WriteWhole(articles / ArticleName(a), ArticleBytes(s.port, a));
  std::vector<std::pair<std::string, fs::path>> items;
  for (int i = 0; i < kArticlePictures; ++i)
    items.push_back({Host(s.port) + "/a/" + std::to_string(i) + ".jpg",
                     peer / "img" / (std::to_string(i) + ".jpg")});
  const std::string config = CurlConfig(s.out / "article.cfg", items);
  // One shell: curl for the pictures, then one sed -i per group of articles.
  std::string narrow, wide;
  for (int a = 0; a < kArticles; ++a) (KindOf(a) == Kind::kUtf16 ? wide : narrow) += " " + ArticleName(a);
  const std::string script = "export LC_ALL=C; cd '" + peer.string() + "' && curl --silent --fail -Z --parallel-max " +
                             std::to_string(kThreads) + " -K '" + config + "' && sed -i -e '" +
                             SedExpression(s.port, false) + "'" + narrow + " && sed -i -e '" +
                             SedExpression(s.port, true) + "'" + wide;
  auto oursListing = std::make_shared<std::map<std::string, std::pair<size_t, size_t>>>();
  work.sides.push_back({"ours", [=] { fs::remove_all(ours); },
                        [=] {
                          return std::vector<std::string>{s.self, kOursFlag, "article",
                                                          articles.string()};
                        },
                        [=] {
                          *oursListing = Listing(ours);
                          return oursListing->size() == kArticles + kArticlePictures;
                        },
                        {}});
  work.sides.push_back({"curl -Z + sed -i",
                        [=] {
                          Fresh(peer);
                          fs::create_directories(peer / "img");
                          for (int a = 0; a < kArticles; ++a)
                            fs::copy_file(articles / ArticleName(a), peer / ArticleName(a));
                        },
                        [=] { return std::vector<std::string>{"/bin/sh", "-c", script}; },
                        [=] {
                          const auto listing = Listing(peer);
                          // Ours must have run this round first for a comparison: otherwise the
                          // count alone.
                          return listing.size() == kArticles + kArticlePictures &&
                                 (oursListing->empty() || listing == *oursListing);
                        },
                        {}});
  return work;
}

Work CrawlWork(const Setup& s) {
  Work work{"crawl", "whole-site crawl, 600 pages, 6,000 pictures, depth 3", kSitePictures, {}};
  const fs::path ours = s.out / "crawl-ours", wget2 = s.out / "crawl-wget2";
  const std::string start = Host(s.sitePort) + "/index.html";
  auto check = [](fs::path folder) {
    return [folder] {
      std::vector<fs::path> pictures;
      for (const fs::path& p : FilesUnder(folder))
        if (p.extension() == ".jpg") pictures.push_back(p);
      if (pictures.size() != kSitePictures) return false;
      std::vector<bool> seen(kSitePictures, false);
      for (const fs::path& p : pictures) {
        const std::string bytes = ReadWhole(p);
        const int n = PictureNumber(bytes);
        if (n < 0 || n >= kSitePictures || seen[static_cast<size_t>(n)] ||
            bytes != Picture(n, SitePictureSize(n)))
          return false;
        seen[static_cast<size_t>(n)] = true;
      }
      return true;
    };
  };
  work.sides.push_back({"ours", [=] { fs::remove_all(ours); },
                        [=] { return std::vector<std::string>{s.self, kOursFlag, "site", start, ours.string()}; },
                        check(ours), {}});
  work.sides.push_back({"wget2 -r", [=] { Fresh(wget2); },
                        [=] {
                          return std::vector<std::string>{
                              "/usr/bin/wget2", "-r", "-l", "3", "--max-threads",
                              std::to_string(kThreads), "-A", "jpg", "--robots=off", "-q", "-P",
                              wget2.string(), start};
                        },
                        check(wget2), {}});
  return work;
}

// ---- the table ----

double Pick(std::vector<double> values, int which) {  // 0 min, 1 median, 2 max
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  if (which == 0) return values.front();
  if (which == 2) return values.back();
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename Field>
std::vector<double> Column(const Side& side, Field field) {
  std::vector<double> values;
  for (const Figures& f : side.rounds)
    if (f.ran) values.push_back(field(f));
  return values;
}

std::string Range(const std::vector<double>& v, const char* format) {
  char text[96];
  std::snprintf(text, sizeof text, format, Pick(v, 0), Pick(v, 1), Pick(v, 2));
  return text;
}

void PrintTable(const std::vector<Work>& works, int rounds) {
  std::printf(
      "\nEach side a whole process, start-up included; %d interleaved rounds; min / median / max.\n"
      "vcs/file: voluntary context switches per file saved (median). ok: rounds whose output "
      "checked.\n\n",
      rounds);
  std::printf("| work | side | wall s | cpu s | peak MiB | vcs/file | ok |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Work& work : works) {
    for (const Side& side : work.sides) {
      int ok = 0;
      for (const Figures& f : side.rounds) ok += f.ran && f.same;
      std::printf("| %s | %s | %s | %s | %s | %.2f | %d/%zu |\n", work.title.c_str(),
                  side.name.c_str(),
                  Range(Column(side, [](const Figures& f) { return f.wall; }), "%.2f / %.2f / %.2f")
                      .c_str(),
                  Range(Column(side, [](const Figures& f) { return f.cpu; }), "%.2f / %.2f / %.2f")
                      .c_str(),
                  Range(Column(side, [](const Figures& f) { return f.peakMiB; }), "%.0f / %.0f / %.0f")
                      .c_str(),
                  Pick(Column(side,
                              [&](const Figures& f) {
                                return static_cast<double>(f.voluntary) / work.files;
                              }),
                       1),
                  ok, side.rounds.size());
    }
  }
  // Ratios round by round (both sides of a round met the same load), then their median.
  std::printf("\nours against each peer, median of the rounds' ratios (wall: peer / ours, above 1 "
              "ours is faster; cpu and peak: ours / peer):\n");
  for (const Work& work : works) {
    const Side& ours = work.sides.front();
    for (size_t k = 1; k < work.sides.size(); ++k) {
      const Side& peer = work.sides[k];
      std::vector<double> wall, cpu, peak;
      for (size_t r = 0; r < ours.rounds.size() && r < peer.rounds.size(); ++r) {
        const Figures &a = ours.rounds[r], &b = peer.rounds[r];
        if (!a.ran || !b.ran || a.wall <= 0 || b.cpu <= 0 || b.peakMiB <= 0) continue;
        wall.push_back(b.wall / a.wall);
        cpu.push_back(a.cpu / b.cpu);
        peak.push_back(a.peakMiB / b.peakMiB);
      }
      std::printf("  %-8s vs %-17s wall %.2f   cpu %.2f   peak %.2f\n", work.key.c_str(),
                  peer.name.c_str(), Pick(wall, 1), Pick(cpu, 1), Pick(peak, 1));
    }
  }
}

// ---- our side ----

int RunOurs(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string kind = argv[2];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetMessageBoxHandler(
      [](const std::u16string&, int, const std::u16string&, WindowHandle) { return 1; });
  auto threads = [](rg_DorvaneZuGeKuang1& box) {
    ComboSetItems(box, U(std::to_string(kThreads)));
    ComboSelectIndex(box, 0);
  };
  if (kind == "keyword" && argc == 5) {
    rg_GuanJianCiCaiJiJieMianLei panel;
    panel.showTitleTip = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    panel.SetSearchHost(U(argv[3]));
    WinControlSetText(panel.saveDirectoryEdit, U(argv[4]));
    WinControlSetText(panel.keywordEdit, u"k");
    threads(panel.threadBox);
    panel.CaptureSettings();
    panel.RunKeywordCollection();
    return 0;
  }
  if (kind == "batch" && argc == 6) {
    rg_PiLiangXiaZaiTuPianJieMianLei panel;
    panel.showTitleTip = [](const std::u16string&) {};
    bool failed = false;
    panel.showFailedLines = [&](const std::u16string&, const std::u16string&) { failed = true; };
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.saveDirectoryEdit, U(argv[4]));
    ComboSetText(panel.templateBox, u"file");
    ComboSelectIndex(panel.namingBox, 0);
    ComboSelectIndex(panel.typeBox, std::atoi(argv[5]));
    threads(panel.threadBox);
    // The list as the operator pastes it.
    std::string lines = ReadWhole(argv[3]);
    CodeEditorSetText(panel.addressBox, U(lines));
    panel.CaptureSettings();
    panel.RunBatchDownload();
    return failed ? 1 : 0;
  }
  if (kind == "article" && argc == 4) {
    rg_ZhuaiCunWenZhangTuJieMianLei panel;
    panel.showTitleTip = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.folderEdit, U(argv[3]));
    ComboSelectIndex(panel.namingBox, 0);  // the pictures' own names
    threads(panel.threadBox);
    panel.CaptureSettings();
    panel.RunArticleResave();
    return 0;
  }
  if (kind == "site" && argc == 5) {
    rg_ZhengZhanCaiJiJieMianLei panel;
    panel.showTitleTip = [](const std::u16string&) {};
    WinControlCreate(panel, nullptr, 0, 0, 1246, 680, 0);
    WinControlSetText(panel.saveDirectoryEdit, U(argv[4]));
    WinControlSetText(panel.addressEdit, U(argv[3]));
    threads(panel.threadBox);
    ComboSelectIndex(panel.depthBox, 2);
    ComboSelectIndex(panel.namingBox, 0);
    panel.CaptureSettings();
    panel.RunSiteCollection();
    return 0;
  }
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == kOursFlag) return RunOurs(argc, argv);
  int rounds = 5;
  bool keep = false, serve = false;
  std::set<std::string> chosen;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.starts_with("--rounds="))
      rounds = std::max(1, std::atoi(a.c_str() + 9));
    else if (a == "--keep")
      keep = true;
    else if (a == "--serve")
      serve = true;
    else
      chosen.insert(a);
  }
  Setup s;
  s.root = fs::temp_directory_path() / "bench_whole_runs";
  s.out = s.root / "out";
  s.self = fs::read_symlink("/proc/self/exe").string();
  s.port = FreePort();
  s.sitePort = FreePort();
  while (s.sitePort == s.port) s.sitePort = FreePort();
  fs::remove_all(s.out);
  fs::create_directories(s.out);
  std::fprintf(stderr, "writing the served files under %s\n", s.root.c_str());
  WriteServedFiles(s.root, s.port);
  int status = 0;
  {
    Nginx nginx;
    if (!nginx.Start(s.root, s.port, s.sitePort)) {
      std::fprintf(stderr, "nginx did not start (see %s)\n", (s.root / "nginx.err").c_str());
      return 1;
    }
    std::vector<Work> works;
    auto wanted = [&](const char* key) { return chosen.empty() || chosen.count(key); };
    if (wanted("keyword")) works.push_back(KeywordWork(s));
    if (wanted("small"))
      works.push_back(BatchWork(s, kSmall, "small", "batch, 5,000 x 10 KB"));
    if (wanted("large"))
      works.push_back(BatchWork(s, kLarge, "large", "batch, 200 x 5 MB streamed"));
    if (wanted("article")) works.push_back(ArticleWork(s));
    if (wanted("crawl")) works.push_back(CrawlWork(s));
    if (serve) {
      for (Work& work : works)
        for (Side& side : work.sides) {
          side.prepare();
          std::string line;
          for (const std::string& a : side.command()) line += "'" + a + "' ";
          std::printf("%s / %s:\n  %s\n", work.key.c_str(), side.name.c_str(), line.c_str());
        }
      std::fflush(stdout);
      while (std::getchar() != EOF) {
      }
      rounds = 0;
    }
    for (int r = 0; r < rounds; ++r) {
      for (Work& work : works) {
        const size_t n = work.sides.size();
        for (size_t k = 0; k < n; ++k) {
          // Rotating order; our side's check first in a round, the article peer compares with it.
          Side& side = work.sides[(k + static_cast<size_t>(r)) % n];
          Figures f;
          try {
            side.prepare();
            sync();  // earlier rounds' writes are not this side's
            f = RunMeasured(side.command());
            f.same = f.ran && side.check();
            side.prepare();  // its output goes at once: the disk holds one side's at a time
          } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            f.ran = f.same = false;
          }
          if (!f.same) status = 1;
          side.rounds.push_back(f);
          std::fprintf(stderr, "round %d %s %s: wall %.2f cpu %.2f peak %.0f%s\n", r + 1,
                       work.key.c_str(), side.name.c_str(), f.wall, f.cpu, f.peakMiB,
                       f.same ? "" : f.ran ? "  OUTPUT DIFFERS" : "  FAILED");
        }
      }
    }
    if (rounds > 0) PrintTable(works, rounds);
    std::fflush(stdout);
  }
  if (!keep) fs::remove_all(s.root);
  return status;
}
