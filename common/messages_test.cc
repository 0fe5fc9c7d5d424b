// Every message is decoded from Shift-JIS (code page 932) and compared with its Japanese text.
#include "common/messages.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace kit {
namespace {

// Converts the whole string in a single iconv call. Both checks here are EXPECTs, which record a
// failure without leaving the function, so the caller still gets a string to compare.
std::string decodeCp932(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
  // iconv wants a pointer to non-const input, so it works on a copy rather than on the caller's
  // string.
  std::string in = bytes;
  // A CP932 character takes at least one byte and its UTF-8 form at most four, so four times the
  // input length cannot overflow. The extra 4 keeps the buffer non-empty for an empty message.
  std::string out(bytes.size() * 4 + 4, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  // iconv moves both pointers and counts down both lengths as it goes. It returns -1 for an
  // invalid or incomplete sequence; any other value means that all the input was consumed.
  size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  EXPECT_NE(rc, static_cast<size_t>(-1)) << "not valid CP932";
  // outLeft is the unused tail of the buffer. For "行目", 4 bytes in CP932, the buffer has 20 bytes,
  // 14 stay unused and the 6 bytes of UTF-8 remain. After a bad sequence, what is left is the text
  // decoded before it.
  out.resize(out.size() - outLeft);
  return out;
}

TEST(Messages, DecodeToTheirJapaneseTexts) {
  struct Case {
    const char* bytes;
    const char* text;
  } cases[] = {
      {msg::kBaseNameTooLong, "ファイル名が長すぎます。\n"},
      {msg::kFileMissing, "ファイル%sが存在しません！\n"},
      {msg::kFormatError, "%sの%d行目に書式の誤りがあります。error code=%d\n"},
      {msg::kCompleted, "完了しました。\n"},
      {msg::kTextFileMissing, "日本語ファイル%sが存在しません！\n"},
      {msg::kCategoryNameTooShort, "日本語ファイル%sに書かれたカテゴリー名が短すぎます。\n"},
      {msg::kLineNotFound, "ファイル%sに対応する日本語が見つかりませんでした。\n"},
      {msg::kFaultyLine, "日本語ファイル%sに異常が見つかりました。\n"},
      {msg::kSummary, "%d個のデータを書き換えました。\n"},
      {msg::kWarning, "gpiファイルにエラーが発生した可能性があります。[%d:%d:%d]\n"},
      {msg::kUsagePrefix, "使用方法："},
      {msg::kUsageSuffix, " ファイル名\n"},
      {msg::kTooManyRecords, "ファイル%sのレコード数が999999件を超えています。\n"},
      {msg::kCategoryNameTooLong, "ファイル%sのカテゴリー名が長すぎます。\n"},
      {msg::kOutputIsInput, "出力ファイル%sが入力ファイル%sと同じファイルです。\n"},
      {msg::kWriteFailed, "ファイル%sに書き込めませんでした。\n"},
      {msg::kReadFailed, "ファイル%sを読み込めませんでした。\n"},
      {msg::kCategoryNameEmpty, "ファイル%sのカテゴリー名が空です。\n"},
      {msg::kCategoryNotUtf8,
       "ファイル%sのカテゴリー名にUTF-"
       "8ではない文字があります。gpiファイルでは正しく表示されません。\n"},
      {msg::kShiftJisConverted,
       "%sはShift-JISで保存されていたので、UTF-8に変換して読み込みました（元のファイルはそのままです）。\n"},
      {msg::kMaskedCsvIs,
       "マスクしたCSVは%sです。gpiファイルを作るときはこのファイルを使い、カテゴリー名は%sにしてください。\n"},
      {msg::kMaskedCsvsTaken,
       "このフォルダーの%sから%sまでの10個のマスクしたCSVは、どれもほかの表のものです。gpiファイルを作り終えた表のものを、別のフォルダーに移すか削除してください。\n"},
      {msg::kBackupReplaced,
       "前回のバックアップ%sを、今回の書き戻し前のgpiファイルで置き換えました。\n"},
      {msg::kFieldNotUtf8,
       "%sの%sにUTF-8ではない文字があります。gpiファイルでは正しく表示されません。\n"},
      {msg::kKeyFieldMasked,
       "%sの%sの1番目か2番目の項目に空白かASCII以外の文字があります。Aに置き換えました。\n"},
      {msg::kResultNotInPlace,
       "ファイル%sに名前を変えられなかったため、結果をファイル%sに残しました。\n"},
      {msg::kOutOfMemory, "メモリが足りません。\n"},
      {msg::kBadEscape,
       "%sの%sの「\\」は、文字としてそのまま残しました。ただし「\\」のすぐあとが「,」「n」「\\」"
       "「\"」だと特別な意味になるので、文字の「\\」は「\\\\」と書くのが確実です。\n"},
      {msg::kQuotedField,
       "%sの%sの項目の最初か最後に「\"」が残っています。「\"」で囲むときは項目全体を囲み、中の「"
       "\"」は「\"\"」と書いてください。\n"},
      {msg::kUtf16Converted,
       "%sはUTF-16で保存されていたので、UTF-8に変換して読み込みました（元のファイルはそのままです）。\n"},
      {msg::kCoordinatesSwapped,
       "%sの%sは、経度と緯度が逆になっているようです。1番目の項目に経度を、2番目に緯度を書いてください。\n"},
      {msg::kCoordinatesOutOfRange,
       "%sの%sの経度か緯度が範囲外です。経度は-180から180まで、緯度は-90から90までの数で書いてください。\n"},
      {msg::kPathEscape,
       "%sの%sの項目で、「\\」のあとに「n」か「\\」があるところは、改行か「\\」1文字として読みました。パスなどで「\\」を文字として書くときは、すべて「\\\\」と書いてください。\n"},
      {msg::kSwallowedRecord,
       "%sの%sで始まる「\"」で囲んだ項目の中に、経度と緯度で始まる行があります。「\"」の閉じ忘れで、いくつかの行が1つの項目になっていないか確かめてください。\n"},
      {msg::kAlreadyFilled,
       "ファイル%sは書き戻し済みで、書き換えるところがありません。どのファイルも変えていません。\n"},
      {msg::kCategoryHint, "gpiファイルを作り直すときは、カテゴリー名を%sにしてください。\n"},
      {msg::kTableEdited,
       "ファイル%sは、csvmaskを実行したあとで変わっています。変更をgpiファイルに入れるには、csvmaskからやり直してください。\n"},
      {msg::kCannotOpen,
       "ファイル%sを開けませんでした。ほかのプログラムで開いていれば閉じてから、もう一度実行してください。\n"},
      {msg::kHintTabSeparated,
       "この行にはコンマがなく、タブがあります。タブ区切りではなく、コンマ区切りのCSVとして保存してください。\n"},
      {msg::kHintQuoteNotClosed,
       "この行で始まる「\"」が閉じられていません。項目の中の「\"」は「\"\"」と書いてください。\n"},
      {msg::kHintTextAfterQuote,
       "この行の「\"」で囲んだ項目のあとに、コンマの前の文字があります。「\"」で囲むときは項目全体を"
       "囲んでください。\n"},
      {msg::kHeaderRow, "%sの%sは見出しの行とみなして、読み飛ばしました。\n"},
      {msg::kHintNoComma,
       "この行にはコンマがありません。1行に2つから4つの項目を、コンマで区切って書いてください。項目"
       "の中の改行は「\\n」と書いてください。\n"},
      {msg::kHintSecondEmpty, "この行の2番目の項目が空です。\n"},
      {msg::kHintKeyEmpty, "この行の1番目か2番目の項目が空です。\n"},
      {msg::kHintTooManyFields,
       "この行には項目が5つ以上あります。項目の中のコンマは「\\,」と書いてください。\n"},
      {msg::kHintLeadingLineEnd,
       "この表は空の行で始まっています。先頭の空の行を消してください。\n"},
      {msg::kGpiMismatch,
       "ファイル%sは、ファイル%sの%"
       "d件目のデータと合いません。今の表から作ったマスクしたCSVで、gpiファイルを作り直してください"
       "。\n"},
      {msg::kEarlierVersion,
       "ファイル%"
       "sの一部のデータは前の版のcsvmaskで作られたため、表と合っているかを確かめられませんでした。"
       "\n"},
      {msg::kTextCut,
       "ファイル%sの%d件目のデータの日本語は、gpiファイルに入りきらないため途中で切りました。\n"},
      {msg::kCategoryCut,
       "gpiファイルのカテゴリー名が短いため、カテゴリー名を途中で切りました。マスクしたCSVのファイ"
       "ル名をカテゴリー名にしてgpiファイルを作ってください。\n"},
      {msg::kNoCode,
       "ファイル%"
       "sにはcsvmaskのコードが一つもありません。書き戻したあとのgpiファイルではありませんか？\n"},
      {msg::kFolderBusy,
       "このフォルダーでは、ほかのcsvmaskかbackfillが動いています。終わってからもう一度実行して"
       "ください。\n"},
      {msg::kReplacedDuringRun,
       "ファイル%sは、実行中にほかのプログラムに置き換えられました。もう一度実行してください。\n"},
      {msg::kGpiCutShort, "ファイル%sは途中で切れています。gpiファイルを作り直してください。\n"},
      {msg::kCoordinatesConverted, "%sの%sの経度・緯度の全角数字を、半角に直しました。\n"},
      {msg::kCoordinatesNotNumbers,
       "%sの%sの経度か緯度が数値になっていません。gpiファイルで正しい位置に表示されません。\n"},
      {msg::kLinesSuffix, "行目"},
      {msg::kLinesSeparator, "、"},
      {msg::kMoreLines, "ほか%d行"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeCp932(c.bytes), c.text);
  }
}

}  // namespace
}  // namespace kit
