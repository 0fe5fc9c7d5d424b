#include "backfill/placeholder_substitution.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/byte_runs.h"
#include "common/byte_vector.h"
#include "common/kit_format.h"

namespace kit {

namespace {

using format::kCodeLength;

// Reads the rest of the table's current line into `line`, a run at a time; stops at its line
// end, which stays unread.
void readLine(ByteReader& table, std::string* line) {
  line->clear();
  for (ByteSpan v = table.view(); !v.empty(); v = table.view()) {
    const size_t run = format::kLineEnds.find(v.data, v.size);
    line->append(reinterpret_cast<const char*>(v.data), run);
    table.skip(static_cast<int64_t>(run));
    if (run < v.size) break;
  }
}

enum class Match { kYes, kEarlierVersion, kNo };

// What the comparison of a run of positions found.
struct Differences {
  bool letter = false;         // a compared letter differs from the fingerprint's
  bool notA = false;           // a compared letter is not "A"
  bool anyLetter = false;      // some position compares a letter
  bool letterOrDigit = false;  // a compared ASCII letter or digit differs
  bool escape = false;         // the line holds an escape byte at one of the positions
};

bool isEscapeByte(uint8_t b) {
  return b >= format::kEscapedLineBreak && b <= format::kEscapedQuote;
}

#if KIT_VECTOR
// The sixteen letters of a fingerprint's words from position r (0 to 15) on, built in
// registers (a load from letters just stored would wait for the stores).
inline vec::Bytes lettersFrom(const uint64_t words[2], size_t r) {
  const uint64_t a = words[r / 8], b = words[1 - r / 8];
  const unsigned shift = 8 * (r % 8);
  if (shift == 0) return vec::fromWords(a, b);
  return vec::fromWords(a >> shift | b << (64 - shift), b >> shift | a << (64 - shift));
}
#else
// The letter of position r (0 to 15) of a fingerprint's words.
inline uint8_t letterAt(const uint64_t words[2], size_t r) {
  return static_cast<uint8_t>(words[r / 8] >> (8 * (r % 8)));
}
#endif

// Compares positions [from, to) of a line `l` and a GPI text `t` (a byte past the end of the
// file is 0, which matches nothing compared): sixteen at a time where there is vector code,
// the last few through a block of their own.
void compare(const uint8_t* l, const uint8_t* t, size_t from, size_t to, uint64_t h,
             Differences* d) {
  uint64_t words[2];
  format::fingerprintWords(h, words);
#if KIT_VECTOR
  using vec::asBytes;
  using vec::Bytes;
  Bytes letter = vec::splat(0), notA = letter, anyLetter = letter, letterOrDigit = letter,
        escape = letter;
  auto block = [&](Bytes b, Bytes have, size_t at) {
    const Bytes filler = asBytes(format::becomesFiller(b));
    const Bytes lower = b | 0x20;
    const Bytes alnum = asBytes(((b >= '0') & (b <= '9')) | ((lower >= 'a') & (lower <= 'z')));
    letter |= filler & asBytes(have != lettersFrom(words, at % 16));
    notA |= filler & asBytes(have != format::kFiller);
    anyLetter |= filler;
    letterOrDigit |= alnum & asBytes(have != b);
    escape |= asBytes((b >= format::kEscapedLineBreak) & (b <= format::kEscapedQuote));
  };
  size_t i = from;
  for (; i + vec::kLanes <= to; i += vec::kLanes) block(vec::load(l + i), vec::load(t + i), i);
  if (i < to && to - from >= vec::kLanes) {
    // The rest as the last sixteen: comparing a position twice changes nothing.
    block(vec::load(l + to - vec::kLanes), vec::load(t + to - vec::kLanes), to - vec::kLanes);
  } else if (i < to) {  // fewer than sixteen in all, padded with what nothing compares
    uint8_t lineRest[vec::kLanes], textRest[vec::kLanes];
    std::memset(lineRest, '.', sizeof lineRest);
    std::memset(textRest, '.', sizeof textRest);
    std::memcpy(lineRest, l + i, to - i);
    std::memcpy(textRest, t + i, to - i);
    block(vec::load(lineRest), vec::load(textRest), i);
  }
  d->letter = vec::any(letter);
  d->notA = vec::any(notA);
  d->anyLetter = vec::any(anyLetter);
  d->letterOrDigit = vec::any(letterOrDigit);
  d->escape = vec::any(escape);
#else
  for (size_t i = from; i < to; ++i) {
    const uint8_t b = l[i], have = t[i];
    d->escape = d->escape || isEscapeByte(b);
    if (format::becomesFiller(b)) {
      d->anyLetter = true;
      d->letter = d->letter || have != letterAt(words, i % 16);
      d->notA = d->notA || have != format::kFiller;
    } else if ((b >= '0' && b <= '9') || ((b | 0x20) >= 'a' && (b | 0x20) <= 'z')) {
      d->letterOrDigit = d->letterOrDigit || have != b;
    }
  }
#endif
}

// Compares a GPI text with the table line it names (l, m bytes), over the text's `length`
// bytes. *escape tells whether the line's first `length` bytes hold an escape byte.
Match matchText(const uint8_t* l, size_t m, size_t readable, const uint8_t* text, size_t length,
                bool* escape) {
  Differences d;
  compare(l, text, kCodeLength, length, format::textFingerprint(l, m, readable), &d);
  *escape = d.escape;
  for (size_t i = 0; i < static_cast<size_t>(kCodeLength); ++i)
    *escape = *escape || isEscapeByte(l[i]);
  if (d.letterOrDigit) return Match::kNo;
  if (!d.letter) return Match::kYes;
  return d.anyLetter && !d.notA ? Match::kEarlierVersion : Match::kNo;
}

const ByteSet kEscapes = {format::kEscapedLineBreak, format::kEscapedComma, format::kEscapedQuote};

}  // namespace

void cutUtf8Tail(uint8_t* kept, size_t keptBytes, uint8_t firstLeftOut) {
  if (firstLeftOut < 0x80 || firstLeftOut > 0xBF) return;
  for (size_t back = 1; back <= 3 && back <= keptBytes; ++back) {
    if (kept[keptBytes - back] >= 0xC0) {
      std::fill(kept + keptBytes - back, kept + keptBytes, ' ');
      return;
    }
  }
}

ScanResult substitutePlaceholder(ByteReader& gpi, int32_t textLength, TextTables& tables,
                                 ByteWriter& patched, RunCounters& counters) {
  ScanResult result;
  if (textLength < kCodeLength) return result;

  // The code probe looks at six bytes without moving past them.
  uint8_t probe[kCodeLength];
  const size_t probed = gpi.peek(probe, kCodeLength);
  if (probed < static_cast<size_t>(kCodeLength)) {
    // The file ends within the code's place: a cut code is refused, anything else copied.
    bool digitsOnly = true, lettersOnly = true;
    for (size_t i = 0; i < probed; ++i) {
      digitsOnly = digitsOnly && probe[i] >= '0' && probe[i] <= '9';
      lettersOnly = lettersOnly && probe[i] >= 'a' && probe[i] <= 'j';
    }
    if (digitsOnly || lettersOnly) result.end = ScanResult::kGpiCutShort;
    return result;
  }
  const format::PlaceholderCode code = format::parsePlaceholderCode(probe);
  if (code.kind == format::CodeKind::kNone) return result;

  const bool digits = code.kind == format::CodeKind::kDigits;
  result.table = code.kind;
  result.number = code.number;
  // The GPI text, in place where its block holds it, whole before any lookup: a text that runs
  // past the end of the file is refused.
  const size_t length = static_cast<size_t>(textLength);
  std::string& text = tables.text;
  const ByteSpan gpiBlock = gpi.view();
  const uint8_t* t = gpiBlock.data;
  if (gpiBlock.size < length) {
    text.resize(length);
    if (gpi.peek(reinterpret_cast<uint8_t*>(&text[0]), length) < length) {
      result.end = ScanResult::kGpiCutShort;
      return result;
    }
    t = reinterpret_cast<const uint8_t*>(text.data());
  }
  ByteReader& table = digits ? tables.digits : tables.letters;
  TableLookup& lookup = digits ? tables.digitLookup : tables.letterLookup;
  if (!lookup.find(code.number - 1)) {
    result.end = ScanResult::kLineNotFound;
    return result;
  }
  // The whole line: where the table's block holds it, read in place; else gathered.
  const uint8_t* l = nullptr;
  size_t m = 0, readable = 0;  // readable: the bytes from l on that may be read
  const ByteSpan inBlock = table.view();
  const size_t lineEnd = format::kLineEnds.find(inBlock.data, inBlock.size);
  if (lineEnd < inBlock.size) {
    l = inBlock.data;
    m = lineEnd;
    readable = inBlock.size;
    table.skip(static_cast<int64_t>(m));  // within the block: the bytes stay where they are
  } else {
    readLine(table, &tables.line);
    l = reinterpret_cast<const uint8_t*>(tables.line.data());
    m = tables.line.size();
  }
  if (table.failed() || m < length) {
    // What the line holds is written, as far as it goes, before the run stops.
    gpi.skip(textLength);
    for (size_t i = 0; i < m; ++i) patched.put(format::decodeEscapeByte(l[i]));
    result.end = patched.failed() ? ScanResult::kWriteFailed : ScanResult::kFaultyLine;
    return result;
  }
  bool escape = false;
  const Match match = matchText(l, m, readable, t, length, &escape);
  if (match == Match::kNo) {
    result.end = ScanResult::kMismatch;
    return result;
  }
  if (match == Match::kEarlierVersion) counters.earlierVersion = true;
  gpi.skip(textLength);
  if (m > length && counters.firstCutNumber == 0) {
    counters.firstCutNumber = code.number;
    counters.firstCutTable = code.kind;
  }

  // The line's first bytes in place of the text: as they stand, unless an escape byte is to
  // be decoded or a character that the cut splits to be blanked.
  const bool splits = m > length && l[length] >= 0x80 && l[length] <= 0xBF;
  if (!escape && !splits) {
    patched.write(l, length);
  } else {
    text.assign(reinterpret_cast<const char*>(l), length);
    uint8_t* const out = reinterpret_cast<uint8_t*>(&text[0]);
    for (size_t i = kEscapes.find(out, length); i < length;
         i += 1 + kEscapes.find(out + i + 1, length - i - 1))
      out[i] = format::decodeEscapeByte(out[i]);
    if (m > length) cutUtf8Tail(out, length, l[length]);
    patched.write(text);
  }
  if (patched.failed()) {
    result.end = ScanResult::kWriteFailed;
  } else {
    ++(digits ? counters.digitReplacements : counters.letterReplacements);
  }
  return result;
}

}  // namespace kit
