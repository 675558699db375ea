#pragma once

#include <memory>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace platform {

// Writes dates by a fixed pattern ("EEE d MMM") in one locale, as a date formatter given a
// date format does (ICU's pattern letters). Without a zone it follows the current time zone,
// read afresh at each call, as the automatically updating calendar does. Main thread only: the
// ICU formatter inside is made once and reused.
class DateFormatter final {
 public:
  DateFormatter(std::string locale, std::string pattern, std::string timeZone = {});
  ~DateFormatter();
  DateFormatter(const DateFormatter&) = delete;
  DateFormatter& operator=(const DateFormatter&) = delete;

  const std::string& pattern() const { return pattern_; }
  // Empty for a date that is not representable.
  std::string string(PlistDate date);

 private:
  struct State;
  std::string pattern_;
  std::string timeZone_;
  std::unique_ptr<State> state_;
};

}  // namespace platform
