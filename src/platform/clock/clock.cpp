/*
 * Reads the system clock and breaks it down to local time, as a date or as text with the UTC
 * offset.
 */
#include "platform/clock/clock.h"

#include <ctime>

namespace dorva {

Date SystemClock::Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0.
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string LocalTimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S %z", &local);
  return std::string(text, length);
}

}  // namespace dorva
