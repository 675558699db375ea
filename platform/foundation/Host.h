#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

// Facts about the machine and its system.
namespace Host {

// The system's version: VERSION_ID of os-release (else its VERSION, else PRETTY_NAME), read
// from `osRelease` (normally /etc/os-release, then /usr/lib/os-release); "" when unknown.
std::string systemVersion();
std::string systemVersion(const std::filesystem::path& osRelease);
// The system's name: PRETTY_NAME of os-release, else NAME; "Linux" when unknown.
std::string systemName();

// The machine's model, from /sys/class/dmi/id/product_name when it is readable; "" otherwise.
std::string machineModel();
std::string machineModel(const std::filesystem::path& productName);

std::string hostName();
unsigned processorCount();
std::uint64_t physicalMemory();  // bytes

}  // namespace Host
}  // namespace platform
