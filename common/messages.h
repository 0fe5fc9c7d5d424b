// The console messages of both tools, as the exact Shift-JIS (code page 932) bytes that
// they print. Each one stands beside its Japanese text. "%s" takes a byte string (a file
// name, or the base name as typed), "%d" a signed decimal; see formatMessage.
#pragma once

namespace kit {
namespace msg {

// ファイル名が長すぎます。\n
extern const char kBaseNameTooLong[];
// ファイル%sが存在しません！\n
extern const char kFileMissing[];
// %sの%d行目に書式の誤りがあります。error code=%d\n
extern const char kFormatError[];
// 完了しました。\n
extern const char kCompleted[];
// 日本語ファイル%sが存在しません！\n
extern const char kTextFileMissing[];
// 日本語ファイル%sに書かれたカテゴリー名が短すぎます。\n
extern const char kCategoryNameTooShort[];
// ファイル%sに対応する日本語が見つかりませんでした。\n
extern const char kLineNotFound[];
// 日本語ファイル%sに異常が見つかりました。\n
extern const char kFaultyLine[];
// %d個のデータを書き換えました。\n
extern const char kSummary[];
// gpiファイルにエラーが発生した可能性があります。[%d:%d:%d]\n
extern const char kWarning[];
// 使用方法：  (followed by the tool's name)
extern const char kUsagePrefix[];
//  ファイル名\n  (after the tool's name in the usage line)
extern const char kUsageSuffix[];

// ファイル%sのレコード数が999999件を超えています。\n
extern const char kTooManyRecords[];
// ファイル%sのカテゴリー名が長すぎます。\n
extern const char kCategoryNameTooLong[];
// 出力ファイル%sが入力ファイル%sと同じファイルです。\n
extern const char kOutputIsInput[];
// ファイル%sに書き込めませんでした。\n
extern const char kWriteFailed[];
// ファイル%sを読み込めませんでした。\n
extern const char kReadFailed[];
// ファイル%sのカテゴリー名が空です。\n
extern const char kCategoryNameEmpty[];

// Warnings that csvmask prints after its completion message; the run has succeeded.
// ファイル%sのカテゴリー名にUTF-8ではない文字があります。gpiファイルでは正しく表示されません。\n
extern const char kCategoryNotUtf8[];
extern const char kShiftJisConverted[];
extern const char kMaskedCsvIs[];
extern const char kMaskedCsvsTaken[];
extern const char kBackupReplaced[];
// The second "%s" of the notes that name lines is the lines' part (kLinesSuffix and the rest).
// %sの%sにUTF-8ではない文字があります。gpiファイルでは正しく表示されません。\n
extern const char kFieldNotUtf8[];
// %sの%sの1番目か2番目の項目に空白かASCII以外の文字があります。Aに置き換えました。\n
extern const char kKeyFieldMasked[];

// backfill, after its summary, when the patched GPI could not take the ".gpi" name.
// ファイル%sに名前を変えられなかったため、結果をファイル%sに残しました。\n
extern const char kResultNotInPlace[];

// Either tool, when another run holds a folder that this run would write to.
// このフォルダーでは、ほかのcsvmaskかbackfillが動いています。終わってからもう一度実行してください。\n
extern const char kFolderBusy[];

// Either tool, when memory runs out; printed without allocating.
// メモリが足りません。\n
extern const char kOutOfMemory[];

// backfill, when a text of the ".gpi" file does not match the table line its code names.
// ファイル%sは、ファイル%sの%d件目のデータと合いません。今の表から作ったマスクしたCSVで、gpiファイルを作り直してください。\n
extern const char kGpiMismatch[];

// backfill, after its summary: texts from a masked CSV of an earlier version (fillers all "A").
// ファイル%sの一部のデータは前の版のcsvmaskで作られたため、表と合っているかを確かめられませんでした。\n
extern const char kEarlierVersion[];

// backfill, after its summary: the first text that the ".gpi" file cut short.
// ファイル%sの%d件目のデータの日本語は、gpiファイルに入りきらないため途中で切りました。\n
extern const char kTextCut[];

// backfill, after its summary: the category name is longer than the category record.
// gpiファイルのカテゴリー名が短いため、カテゴリー名を途中で切りました。マスクしたCSVのファイル名をカテゴリー名にしてgpiファイルを作ってください。\n
extern const char kCategoryCut[];

// backfill, after its summary: no text was replaced from either table.
// ファイル%sにはcsvmaskのコードが一つもありません。書き戻したあとのgpiファイルではありませんか？\n
extern const char kNoCode[];

// csvmask, next: the lines whose first or second field had full-width numbers, now in ASCII.
// %sの%sの経度・緯度の全角数字を、半角に直しました。\n
extern const char kCoordinatesConverted[];

// csvmask, next, in a table of coordinates: the lines whose first or second field is no number.
// %sの%sの経度か緯度が数値になっていません。gpiファイルで正しい位置に表示されません。\n
extern const char kCoordinatesNotNumbers[];

// csvmask, after its completion: the lines with a backslash that escapes nothing.
// %sの%sの「\」は、文字としてそのまま残しました。ただし「\」のすぐあとが「,」「n」「\」「"」だと特別な意味になるので、文字の「\」は「\\」と書くのが確実です。\n
extern const char kBadEscape[];

// csvmask, next: the lines whose third or fourth field, not quoted, ends with a double quote.
// %sの%sの項目の最初か最後に「"」が残っています。「"」で囲むときは項目全体を囲み、中の「"」は「""」と書いてください。\n
extern const char kQuotedField[];

// csvmask, next: the first record was a header row, and was left out.
// %sの%sは見出しの行とみなして、読み飛ばしました。\n
extern const char kHeaderRow[];

// csvmask, after error codes 1 and 5: the hint.
// この行にはコンマがありません。1行に2つから4つの項目を、コンマで区切って書いてください。項目の中の改行は「\n」と書いてください。\n
extern const char kHintNoComma[];

// csvmask, after error codes 2 and 6.
// この行の2番目の項目が空です。\n
extern const char kHintSecondEmpty[];

// csvmask, after error code 4.
// この行の1番目か2番目の項目が空です。\n
extern const char kHintKeyEmpty[];

// csvmask, after error codes 3 and 7.
// この行には項目が5つ以上あります。項目の中のコンマは「\,」と書いてください。\n
extern const char kHintTooManyFields[];

// csvmask, after error code 8: a quoted field is still open at the end of the table.
// この行で始まる「"」が閉じられていません。項目の中の「"」は「""」と書いてください。\n
extern const char kHintQuoteNotClosed[];

// csvmask, after error code 9: text after the closing quote of a field.
// この行の「"」で囲んだ項目のあとに、コンマの前の文字があります。「"」で囲むときは項目全体を囲んでください。\n
extern const char kHintTextAfterQuote[];

// csvmask, after error code 5 when the table begins with a line end.
// この表は空の行で始まっています。先頭の空の行を消してください。\n
extern const char kHintLeadingLineEnd[];

// Either tool, when a name it wrote was taken by another file before the run ended.
// ファイル%sは、実行中にほかのプログラムに置き換えられました。もう一度実行してください。\n
extern const char kReplacedDuringRun[];

// backfill, when a text that it would replace runs past the end of the ".gpi" file.
// ファイル%sは途中で切れています。gpiファイルを作り直してください。\n
extern const char kGpiCutShort[];

// csvmask, after its completion, in the Shift-JIS note's place: the table or the category file
// was saved as UTF-16.
// %sはUTF-16で保存されていたので、UTF-8に変換して読み込みました（元のファイルはそのままです）。\n
extern const char kUtf16Converted[];

// csvmask, next, in a table of coordinates: the lines whose first field is a latitude and
// second a longitude.
// %sの%sは、経度と緯度が逆になっているようです。1番目の項目に経度を、2番目に緯度を書いてください。\n
extern const char kCoordinatesSwapped[];

// csvmask, next: the lines whose longitude is beyond ±180 or latitude beyond ±90.
// %sの%sの経度か緯度が範囲外です。経度は-180から180まで、緯度は-90から90までの数で書いてください。\n
extern const char kCoordinatesOutOfRange[];

// csvmask, after the kept-backslash note: the third or fourth fields that look like a path and
// had a \n or \\ read as an escape.
// %sの%sの項目で、「\」のあとに「n」か「\」があるところは、改行か「\」1文字として読みました。パスなどで「\」を文字として書くときは、すべて「\\」と書いてください。\n
extern const char kPathEscape[];

// csvmask, after the quote note: the first lines of quoted fields that hold a line break
// followed by two numbers and commas (a record swallowed by a quote left open?).
// %sの%sで始まる「"」で囲んだ項目の中に、経度と緯度で始まる行があります。「"」の閉じ忘れで、いくつかの行が1つの項目になっていないか確かめてください。\n
extern const char kSwallowedRecord[];

// csvmask, after error codes 1 and 5 on a line that holds a tab, in the no-comma hint's place.
// この行にはコンマがなく、タブがあります。タブ区切りではなく、コンマ区切りのCSVとして保存してください。\n
extern const char kHintTabSeparated[];

// backfill, in place of its run: the ".gpi" file would come out byte for byte as it is (a
// filled file back-filled again), so no file was written or renamed.
// ファイル%sは書き戻し済みで、書き換えるところがありません。どのファイルも変えていません。\n
extern const char kAlreadyFilled[];

// backfill, after the too-short category message: the category the ".gpi" file needs.
// gpiファイルを作り直すときは、カテゴリー名を%sにしてください。\n
extern const char kCategoryHint[];

// backfill, after the summary's lines: the source table is not the one that csvmask masked.
// ファイル%sは、csvmaskを実行したあとで変わっています。変更をgpiファイルに入れるには、csvmaskからやり直してください。\n
extern const char kTableEdited[];

// Either tool, in place of a missing-file message: the input is there, but could not be opened
// for reading (another program holds it, or reading is not allowed).
// ファイル%sを開けませんでした。ほかのプログラムで開いていれば閉じてから、もう一度実行してください。\n
extern const char kCannotOpen[];

// The lines' part of a note: "5行目", "5、15、37行目", "5、15、37、40、41行目ほか3行".
// 行目
extern const char kLinesSuffix[];
// 、
extern const char kLinesSeparator[];
// ほか%d行
extern const char kMoreLines[];

}  // namespace msg
}  // namespace kit
