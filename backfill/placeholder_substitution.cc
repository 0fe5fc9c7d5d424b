#include "backfill/placeholder_substitution.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "backfill/text_compare.h"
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

// Checks a GPI text against the table line it names (l, m bytes; `readable` bytes from l on
// may be read, `textReadable` from the text on), over the text's `length` bytes. *escape tells
// whether the line's first `length` bytes hold an escape byte, *lineEnd whether they hold a CR or
// LF (m was then not the line's length).
Match matchText(const uint8_t* l, size_t m, size_t readable, const uint8_t* text, size_t length,
                size_t textReadable, bool* escape, bool* lineEnd) {
  const TextDifferences d = checkLine(l, m, readable, text, length, textReadable);
  *escape = d.escape;
  *lineEnd = d.lineEnd;
  if (d.letterOrDigit) return Match::kNo;
  if (!d.letter) return Match::kYes;
  return d.anyLetter && !d.notA ? Match::kEarlierVersion : Match::kNo;
}

const ByteSet kEscapes = {format::kEscapedLineBreak, format::kEscapedComma, format::kEscapedQuote};

// How far ahead of the record at hand the codes of the next records are looked at: their
// lines within the near reach, their index entries within the far one (bytes of GPI input).
constexpr int64_t kNearBytes = 1536, kFarBytes = 8192;

// With a table mapped, the codes of the records ahead in the GPI block held are read once: the
// index entries of those up to the far reach are fetched into the cache as they are found, and
// the lines of those within the near reach as the records at hand come near them, so that the
// memory latency of a lookup out of order overlaps the work on the records before it. Records
// are found by their marker alone: this is for hints only.
void prefetchAhead(ByteReader& gpi, TextTables& tables) {
  if (!tables.digitLookup.mapped() && !tables.letterLookup.mapped()) return;
  const ByteSpan v = gpi.view();
  const int64_t here = gpi.position();
  const int64_t reach = std::min<int64_t>(static_cast<int64_t>(v.size), kFarBytes);
  int64_t at = std::max<int64_t>(tables.lookedTo - here, 0);
  while (at + 4 + kCodeLength <= reach && tables.aheadCount < TextTables::kAhead) {
    const void* e = std::memchr(v.data + at, 'E', static_cast<size_t>(reach - at));
    if (!e) {
      at = reach;
      break;
    }
    at = static_cast<const uint8_t*>(e) - v.data;
    const uint8_t* r = v.data + at;
    if (at + 4 + kCodeLength > reach) break;
    const format::PlaceholderCode code =
        r[1] == 'N' ? format::parsePlaceholderCode(r + 4) : format::PlaceholderCode{};
    if (code.kind == format::CodeKind::kNone) {  // no record, or none with a code: go on
      ++at;
      continue;
    }
    const TableLookup& lookup =
        code.kind == format::CodeKind::kDigits ? tables.digitLookup : tables.letterLookup;
    lookup.prefetchEntry(code.number - 1);
    tables.ahead[(tables.aheadFirst + tables.aheadCount++) % TextTables::kAhead] = {
        here + at, &lookup, code.number - 1};
    at += 4 + (r[2] | (r[3] << 8));  // past its text
  }
  tables.lookedTo = here + at;
  while (tables.aheadCount > 0) {
    const TextTables::CodeAhead& next = tables.ahead[tables.aheadFirst];
    if (next.at >= here + kNearBytes) break;
    if (next.at >= here) next.lookup->prefetch(next.line);
    tables.aheadFirst = (tables.aheadFirst + 1) % TextTables::kAhead;
    --tables.aheadCount;
  }
}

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
  size_t textReadable = gpiBlock.size;
  if (gpiBlock.size < length) {
    text.resize(length + 16);  // the check may read a block past the text
    textReadable = text.size();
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
  prefetchAhead(gpi, tables);
  // The whole line: where the mapped table or the table's block holds it, read in place; else
  // gathered. Its length is taken to be the text's when the byte after that many ends it (a
  // text that the builder did not cut, the usual case), so that the check goes over the line's
  // bytes once: the comparison notes a line end among them, and only then is the line's end
  // searched for.
  size_t m = 0, readable = 0;  // readable: the bytes from l on that may be read
  bool guessed = false;        // m is the text's length, not yet known to be the line's
  auto endsAfterText = [&](const uint8_t* p, size_t n) {
    return length < n ? format::isLineEnd(p[length]) : length == n;
  };
  const uint8_t* l = lookup.mappedLine(&readable);
  if (l) {
    guessed = endsAfterText(l, readable);
    m = guessed ? length : format::kLineEnds.find(l, readable);
  } else {
    const ByteSpan inBlock = table.view();
    guessed = length < inBlock.size && format::isLineEnd(inBlock.data[length]);
    const size_t lineEnd = guessed ? length : format::kLineEnds.find(inBlock.data, inBlock.size);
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
  }
  // A line shorter than the text: what it holds is written, as far as it goes, before the run
  // stops.
  auto faultyLine = [&] {
    gpi.skip(textLength);
    for (size_t i = 0; i < m; ++i) patched.put(format::decodeEscapeByte(l[i]));
    result.end = patched.failed() ? ScanResult::kWriteFailed : ScanResult::kFaultyLine;
    return result;
  };
  if (lookup.failed() || m < length) return faultyLine();
  bool escape = false, lineEnd = false;
  const Match match = matchText(l, m, readable, t, length, textReadable, &escape, &lineEnd);
  if (guessed && lineEnd) {  // the line ends before the text does
    m = format::kLineEnds.find(l, length);
    return faultyLine();
  }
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
