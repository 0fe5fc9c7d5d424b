// Writes a deterministic source table for the benchmark: realistic records of Japanese place
// names and their readings in UTF-8, with ASCII keys, escapes (\, \n and double quotes),
// fields shorter and longer than six bytes, and CR LF line ends. The same record count always
// gives the same bytes.
//
// Usage: table_gen RECORDS OUTPUT_CSV
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Place {
  const char* name;     // in UTF-8
  const char* reading;  // in hiragana
};

const Place kPrefectures[] = {
    {"北海道", "ほっかいどう"},   {"青森県", "あおもりけん"}, {"岩手県", "いわてけん"},
    {"宮城県", "みやぎけん"},     {"秋田県", "あきたけん"},   {"東京都", "とうきょうと"},
    {"神奈川県", "かながわけん"}, {"愛知県", "あいちけん"},   {"京都府", "きょうとふ"},
    {"大阪府", "おおさかふ"},     {"兵庫県", "ひょうごけん"}, {"広島県", "ひろしまけん"},
    {"福岡県", "ふくおかけん"},   {"熊本県", "くまもとけん"}, {"沖縄県", "おきなわけん"},
};
const Place kTowns[] = {
    {"千代田区", "ちよだく"},   {"中央区", "ちゅうおうく"}, {"港区", "みなとく"},
    {"札幌市", "さっぽろし"},   {"仙台市", "せんだいし"},   {"横浜市", "よこはまし"},
    {"名古屋市", "なごやし"},   {"京都市", "きょうとし"},   {"堺市", "さかいし"},
    {"神戸市", "こうべし"},     {"那覇市", "なはし"},       {"屋久島町", "やくしまちょう"},
    {"富士見町", "ふじみまち"}, {"桜川", "さくらがわ"},     {"本町", "ほんまち"},
};
const Place kBlocks[] = {
    {"丸の内", "まるのうち"}, {"一丁目", "いっちょうめ"}, {"二丁目", "にちょうめ"},
    {"駅前", "えきまえ"},     {"南口", "みなみぐち"},     {"北浜", "きたはま"},
    {"山手", "やまて"},       {"川端", "かわばた"},
};
const Place kBuildings[] = {
    {"桜ビル", "さくらびる"},
    {"中央マンション", "ちゅうおうまんしょん"},
    {"駅前プラザ", "えきまえぷらざ"},
    {"第二ハイツ", "だいにはいつ"},
    {"本社", "ほんしゃ"},
    {"市民会館", "しみんかいかん"},
};
const char* const kKinds[] = {"ku", "shi", "machi", "mura", "chome"};

// A small linear congruential generator: the same sequence on every machine.
class Random {
 public:
  uint32_t next(uint32_t bound) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(state_ >> 33) % bound;
  }

 private:
  uint64_t state_ = 20261222;
};

template <typename T, size_t N>
const T& pick(Random& random, const T (&list)[N]) {
  return list[random.next(N)];
}

void appendRecord(std::string* out, int64_t number, Random& random) {
  char key[32];
  std::snprintf(key, sizeof key, "%05lld", static_cast<long long>(number % 100000));
  const Place& prefecture = pick(random, kPrefectures);
  const Place& town = pick(random, kTowns);
  const Place& block = pick(random, kBlocks);
  const Place& building = pick(random, kBuildings);
  *out += key;
  *out += ',';
  *out += pick(random, kKinds);
  *out += ',';
  switch (random.next(10)) {
    case 0:  // shorter than six bytes
      *out += "区";
      break;
    case 1:  // an escaped comma and a number
      *out += std::string(prefecture.name) + town.name + "\\," + std::to_string(random.next(99));
      break;
    default:
      *out += std::string(prefecture.name) + town.name + block.name +
              std::to_string(1 + random.next(40)) + "番地 " + building.name +
              std::to_string(1 + random.next(20)) + "階";
  }
  *out += ',';
  switch (random.next(10)) {
    case 0:  // empty
      break;
    case 1:  // quoted, with an escaped line break
      *out += std::string("\"") + town.reading + "\\n" + block.reading + "\"";
      break;
    default:
      *out += std::string(prefecture.reading) + " " + town.reading + " " + block.reading + " " +
              building.reading;
  }
  *out += "\r\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: table_gen RECORDS OUTPUT_CSV\n");
    return 2;
  }
  const int64_t records = std::atoll(argv[1]);
  std::FILE* f = std::fopen(argv[2], "wb");
  if (!f) {
    std::perror(argv[2]);
    return 1;
  }
  Random random;
  std::string chunk;
  for (int64_t n = 1; n <= records; ++n) {
    appendRecord(&chunk, n, random);
    if (chunk.size() >= (1 << 20) || n == records) {
      if (std::fwrite(chunk.data(), 1, chunk.size(), f) != chunk.size()) {
        std::perror(argv[2]);
        return 1;
      }
      chunk.clear();
    }
  }
  if (std::fclose(f) != 0) {
    std::perror(argv[2]);
    return 1;
  }
  return 0;
}
