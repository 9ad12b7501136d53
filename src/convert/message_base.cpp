#include "convert/message_base.h"

#include <optional>

#include "convert/memo_read_ahead.h"
#include "convert/progress_line.h"
#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_schemas.h"
#include "platform/base/string_ops.h"
#include "platform/console/stop_signals.h"

namespace dorva::convert {

namespace {

// The table engine's long index steps shown on the progress line while a base is converted.
class IndexProgressShown {
 public:
  IndexProgressShown(xbase::WorkAreas& areas, ProgressLine& progress) : areas_(areas) {
    areas_.SetIndexProgress(
        [&progress, indexed = std::string()](xbase::IndexWork work, std::string_view tag,
                                             std::uint32_t done, std::uint32_t total) mutable {
          if (work == xbase::IndexWork::kReadingRecords) {
            indexed = tag;
            progress.Show("indexing " + indexed, done, total);
          } else {
            // IndexOn sorts the keys of the tag it has just read; a close sorts those waiting.
            progress.ShowPart(tag == indexed ? "sorting" : "sorting " + std::string(tag));
            indexed.clear();
          }
        });
  }
  ~IndexProgressShown() { areas_.SetIndexProgress({}); }
  IndexProgressShown(const IndexProgressShown&) = delete;
  IndexProgressShown& operator=(const IndexProgressShown&) = delete;

 private:
  xbase::WorkAreas& areas_;
};

// The count of messages copied is redrawn after every this many.
constexpr std::uint32_t kCountStep = 64;

std::uint32_t RecordCount(db::Engine& engine) {
  auto area = engine.areas().Current();
  return area.ok() ? (*area)->table().record_count() : 0;
}

void ConvertBase(Conversion& conversion, const std::string& base_name) {
  db::Engine& engine = conversion.engine;
  ui::Screen& screen = conversion.console.screen;
  const std::string& directory = conversion.base_directory();
  screen.Write("Converting \"" + base_name + ".DBF\" ... ");
  conversion.tally.in_progress = base_name;
  ProgressLine progress(screen);
  const IndexProgressShown index_progress(engine.areas(), progress);
  // The old base's tags are built afresh over its records before they are read, into an
  // index of their own: until the swap, every file of the old base stays as it was.
  progress.Show("indexing");
  const std::string work_index = db::TablePath(directory, kWorkIndexName, ".cdx");
  IgnoreResult(db::DeleteFile(conversion.files, work_index),
               "an earlier run's work index, if any; the open below builds it afresh");
  conversion.tables.OpenMessageBase(base_name, "WORK", work_index);
  db::DeleteSet(conversion.files, directory, kTemporaryName);
  conversion.tables.OpenMessageBase(kTemporaryName, "NEW");
  const int new_area = engine.CurrentArea();

  EngineMemoPort port(engine);
  engine.Select("WORK");
  const std::uint32_t total = RecordCount(engine);
  std::uint32_t done = 0;
  engine.GoTop();
  MemosReadInPlace in_place(conversion, port);
  std::optional<MemosReadAhead> ahead;
  if (conversion.jobs.threads > 1) ahead.emplace(conversion, port);
  MessageMemos& memos = ahead ? static_cast<MessageMemos&>(*ahead) : in_place;
  for (; !engine.Eof(); engine.Skip(1)) {
    console::StopIfSignalled();
    CopyMessageRecord(conversion, port, memos, new_area, base_name);
    if (++done % kCountStep == 0 || done == total) progress.Show("copying", done, total);
  }
  ahead.reset();  // the workers end before the tables close
  progress.Show("closing the old base");
  engine.Select("WORK");
  engine.CloseTable(db::Sync::kNo);
  IgnoreResult(db::DeleteFile(conversion.files, work_index),
               "the work index is the run's own; one that stays is built afresh next time");
  progress.Show("closing and syncing");
  engine.Select("NEW");
  engine.CloseTable(db::Sync::kToStorage);
  progress.Show("swapping in the new table");
  SwapInNewTable(conversion, base_name);
  conversion.tally.in_progress.clear();
  progress.Clear();
  screen.WriteLine("ok.");
}

// Stores the attachment memo of the old record in the new one, when both tables have the
// field; returns with the new table current.
void CarryAttachment(Conversion& conversion, EngineMemoPort& port, MessageMemos& memos, int source,
                     int new_area, std::string_view field, const std::string& where) {
  db::Engine& engine = conversion.engine;
  engine.SelectArea(source);
  conversion.text.text().length = 0;
  CarriedMemo attachment;
  const bool has_attachment = engine.FieldExists(field);
  if (has_attachment) attachment = memos.Attachment();
  engine.SelectArea(new_area);
  if (has_attachment && engine.FieldExists(field)) {
    StoreCarriedMemo(conversion, port, field, attachment, where);
  }
}

}  // namespace

void CopyMessageRecord(Conversion& conversion, EngineMemoPort& port, MessageMemos& memos,
                       int new_area, const std::string& base_name) {
  db::Engine& engine = conversion.engine;
  const int source = engine.CurrentArea();
  const std::string where = base_name + ".DBF record " + std::to_string(engine.RecordNumber());
  WarnOfTextsCutAtNul(conversion, source, new_area, where);
  const CarriedMemo text = memos.Text();
  engine.SelectArea(new_area);
  engine.BlankRecord();
  engine.AppendRecord();
  for (const db::TableField& field : db::kMessageFields) {
    const std::string_view name = field.spec.name;
    switch (field.fill) {
      case db::FieldFill::kCopied:
        CopyField(engine, source, new_area, name, field.presence);
        break;
      case db::FieldFill::kStamped:
        engine.SelectArea(source);
        engine.FieldGet(name);  // not carried over, but an old base must have it
        engine.SelectArea(new_area);
        engine.FieldPut(name, db::Engine::DateToText(engine.Today()));
        break;
      case db::FieldFill::kMessageText:
        StoreCarriedMemo(conversion, port, name, text, where);
        break;
      case db::FieldFill::kAttachment:
        CarryAttachment(conversion, port, memos, source, new_area, name, where);
        break;
    }
  }
  engine.WriteRecord();
  ++conversion.tally.messages_copied;
  engine.SelectArea(source);
  engine.GoTo(engine.RecordNumber());
}

void ConvertMessageBases(Conversion& conversion) {
  db::Engine& engine = conversion.engine;
  engine.GoTop();
  while (!engine.Eof()) {
    const std::string base_name = Cut(Trim(engine.FieldGet("FILENAME")), kMaxName);
    if (!base_name.empty() && !db::NamesMessageBase(base_name)) {
      ++conversion.tally.area_records_skipped;
      conversion.warnings.Add("Warning: area record " + std::to_string(engine.RecordNumber()) +
                              " names \"" + base_name +
                              "\", which is not a message base name; skipped");
    } else if (!base_name.empty() &&
               db::FileExists(conversion.files,
                              db::TablePath(conversion.base_directory(), base_name, ".dbf"))) {
      ConvertBase(conversion, base_name);
    } else if (!base_name.empty()) {
      conversion.tally.absent_bases.push_back(base_name);
    }
    conversion.warnings.WritePending(conversion.console.screen);
    engine.Select("AREAS");
    engine.Skip(1);
  }
}

}  // namespace dorva::convert
