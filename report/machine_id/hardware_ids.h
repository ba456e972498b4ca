#pragma once
// The hardware identities the machine identifiers are made of.
#include <string>

namespace machine_id {

// "vendor,signature,brand" for mid2 and "vendor:edx" for mid, each computed once per process.
std::string ProcessorTextForMid2();
std::string ProcessorTextForMid();
// "XXXXXXXXXXXX" of the smallest permanent address of the network cards the registry lists
// (wired before wireless); empty when none could be read.
std::string GetMacFromNetworkCards();
// The same from the adapter list, for the physical adapters of the adapter class key.
std::string GetMacFromAdapters();
// Serial and model of the first fixed, non-USB disk that identifies itself; empty when none.
std::string GetDiskIdentity();
// mid's disk serial: the first found by SMART, the SCSI miniport, the storage descriptor, and
// SMART again; trailing spaces removed.
std::string DiskSerialForMid();

}  // namespace machine_id
