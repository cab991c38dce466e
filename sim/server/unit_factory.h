// The programmer-unit models the server serves, made from the command line.
#pragma once

#include <memory>
#include <string>

#include "sim_options.h"
#include "unit_endpoint.h"

namespace vexlon::sim {

// Checks the faults meant for the unit model; returns an error text, empty when all are known.
std::string CheckModelFaults(const SimOptions& options);

// The model of unit number (1-based) with its chip state, report interval and faults.
std::unique_ptr<UnitEndpoint> MakeUnit(int number, const SimOptions& options);

// The lines of --help that list the model's fault kinds.
std::string ModelFaultHelp();

}  // namespace vexlon::sim
