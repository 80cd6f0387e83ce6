#include "platform/linux/linux_files.hpp"

namespace zuduzer {

int DosCodeFromErrno(int) { return io::kFileNotFound; }

int LinuxFiles::Read(std::string_view, std::string&) { return io::kFileNotFound; }
int LinuxFiles::Create(std::string_view, std::string_view) { return io::kAccessDenied; }
int LinuxFiles::Replace(std::string_view, std::string_view) { return io::kAccessDenied; }
int LinuxFiles::ProbeCreate(std::string_view) { return io::kAccessDenied; }
int LinuxFiles::Append(std::string_view, std::string_view) { return io::kFileNotFound; }

}  // namespace zuduzer
