#include "platform/text_reader.hpp"

namespace zuduzer {

TextReader::TextReader(std::string_view bytes) : bytes_(bytes) {
  size_t eof = bytes_.find('\x1A');
  if (eof != std::string::npos) bytes_.resize(eof);
}

std::string TextReader::ReadLine() {
  std::string line;
  while (pos_ < bytes_.size() && bytes_[pos_] != '\r' && bytes_[pos_] != '\n') line += bytes_[pos_++];
  if (pos_ < bytes_.size() && bytes_[pos_] == '\r') ++pos_;
  if (pos_ < bytes_.size() && bytes_[pos_] == '\n') ++pos_;
  return line;
}

int16_t TextReader::ReadNumber() { return 0; }

}  // namespace zuduzer
