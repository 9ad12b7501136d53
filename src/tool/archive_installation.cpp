#include "tool/archive_installation.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "db/file_services.h"
#include "db/file_sets.h"
#include "db/table_names.h"
#include "platform/base/string_ops.h"

namespace dorva::tool {

namespace {

constexpr std::string_view kConfigurationFile = "READER.INI";

}  // namespace

InstallationReader::InstallationReader(FileSystem& fs, const std::string& directory)
    : directory_(directory), dos_(fs, environ, directory) {}

std::string InstallationReader::ConfigurationPath() {
  const std::string found = dos_.NativePath(kConfigurationFile);
  return found.empty() ? directory_ + "/" + std::string(kConfigurationFile) : found;
}

Result<config::Configuration> InstallationReader::ReadConfiguration() {
  const config::ConfigurationRead read = config::ReadConfiguration(dos_, kConfigurationFile);
  const std::string path = ConfigurationPath();
  switch (read.outcome) {
    case config::ConfigurationRead::Outcome::kRead:
      return read.configuration;
    case config::ConfigurationRead::Outcome::kMissing:
      return Status::OsError(ENOENT, path);
    case config::ConfigurationRead::Outcome::kCannotOpen:
    case config::ConfigurationRead::Outcome::kCannotRead:
      return Status::OsError(read.failure.os_error() != 0 ? read.failure.os_error() : EIO, path);
  }
  return Status::OsError(EIO, path);
}

InstallationReader::Table InstallationReader::FindTable(const config::Configuration& configuration,
                                                        std::string_view base_name) {
  const std::string path = db::TablePath(configuration.base_directory, base_name, ".dbf");
  const std::string native = dos_.NativePath(path);
  return {native.empty() ? path : native, db::FileExists(dos_, path), dos_.MissingDriveHint(path)};
}

std::vector<AreaRecord> ReadAreaRecords(TableRows& areas) {
  std::vector<AreaRecord> records;
  const int filename = areas.table().FindField("FILENAME");
  for (std::vector<TypedValue> row; areas.Next(row);) {
    AreaRecord record{areas.record_number(), row, areas.deleted(), {}};
    if (filename >= 0) {
      const xbase::Field& field = areas.table().fields()[static_cast<std::size_t>(filename)];
      const std::span<const std::uint8_t> bytes = areas.record().subspan(
          static_cast<std::size_t>(field.offset), static_cast<std::size_t>(field.length));
      record.base =
          Cut(Trim({reinterpret_cast<const char*>(bytes.data()), bytes.size()}), kMaxName);
    }
    records.push_back(std::move(record));
  }
  return records;
}

std::vector<NamedBase> NamedBases(InstallationReader& installation,
                                  const config::Configuration& configuration,
                                  const std::vector<AreaRecord>& areas) {
  std::vector<NamedBase> bases;
  for (const AreaRecord& area : areas) {
    if (area.base.empty()) continue;
    const std::string key = EngineUpperCase(area.base);
    auto known = std::find_if(bases.begin(), bases.end(),
                              [&](const NamedBase& b) { return EngineUpperCase(b.name) == key; });
    if (known == bases.end()) {
      NamedBase base{area.base, {}, false, false, db::NamesMessageBase(area.base)};
      if (base.plain) {
        const InstallationReader::Table table = installation.FindTable(configuration, area.base);
        base.path = table.path;
        base.exists = table.exists;
      }
      bases.push_back(std::move(base));
      known = bases.end() - 1;
    }
    known->live = known->live || !area.deleted;
  }
  return bases;
}

}  // namespace dorva::tool
