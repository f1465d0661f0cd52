// The music and film scan's window-free steps over 10,000 tagged MP3 files
// in one folder tree (100 folders of 100), matched against 10,000 records
// (half of them naming found files, half gone): the search, the matching,
// the missing records and the reading of every new file into its row.
// Goal: the whole scan under 10 s.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/imports/MediaScan.h"
#include "app/imports/ScanRows.h"
#include "app/mediatags/MediaTags.h"
#include "platform/rtl/Encoding.h"

namespace {

namespace fs = std::filesystem;

std::string Frames() {
  // 200 MPEG 1 Layer III frames of 128 kbit/s at 44.1 kHz (417 bytes).
  std::string frame(417, '\x55');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  frame[3] = '\x00';
  std::string out;
  for (int i = 0; i < 200; ++i) out += frame;
  return out;
}

std::string Tag(int n) {
  std::string tag(128, '\0');
  tag.replace(0, 3, "TAG");
  const std::string title = "Title " + std::to_string(n);
  tag.replace(3, title.size(), title);
  tag.replace(33, 6, "Artist");
  tag[127] = 17;
  return tag;
}

struct TTree {
  TTree() {
    root = fs::temp_directory_path() / "dovra-media-scan-bench";
    fs::remove_all(root);
    const std::string audio = Frames();
    for (int folder = 0; folder < 100; ++folder) {
      const fs::path dir = root / ("Album " + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < 100; ++file) {
        const int n = folder * 100 + file;
        std::FILE* f = std::fopen((dir / ("Track " + std::to_string(n) + ".mp3")).c_str(), "wb");
        const std::string bytes = audio + Tag(n);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // Every other file is recorded; as many records name files gone.
        if (n % 2 == 0) {
          records.push_back(
              {.FileText = platform::Utf8ToUtf16((dir / ("Track " + std::to_string(n) + ".mp3")).string()),
               .Key = platform::Utf8ToUtf16(std::to_string(n))});
          records.push_back({.FileText = platform::Utf8ToUtf16((dir / ("Gone " + std::to_string(n) + ".mp3")).string()),
                             .Key = platform::Utf8ToUtf16(std::to_string(n + 100000))});
        }
      }
    }
  }
  ~TTree() { fs::remove_all(root); }
  fs::path root;
  std::vector<dovra::TScanRecord> records;
};

void BM_ScanTenThousandFiles(benchmark::State& state) {
  static const TTree tree;
  for (auto _ : state) {
    dovra::TMediaSearch search([] { return false; });
    const int64_t found = search.Search(tree.root.string(), "*.mp3");
    const std::vector<std::string> fresh = dovra::NewFiles(search.Files(), tree.records, nullptr);
    const std::vector<dovra::TScanRecord> missing = dovra::MissingFiles(tree.records, nullptr);
    dovra::TScanRows rows;
    for (const std::string& path : fresh) {
      const dovra::mediatags::TMediaTags tags = dovra::mediatags::ReadMediaTags(path);
      const std::u16string length = tags.Duration ? dovra::mediatags::MediaLengthText(
                                                        dovra::mediatags::ReaderSeconds(*tags.Duration), u"min", u"s")
                                                  : std::u16string();
      rows.Append(dovra::ScanRowOf(path, tags, u"Owner", u"05/01/2016", length));
    }
    if (found != 10000 || fresh.size() != 5000 || missing.size() != 5000 || rows.Count() != 5000) {
      state.SkipWithError("the scan found the wrong numbers");
      break;
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ScanTenThousandFiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
