#pragma once

namespace sotka {

// `sotka sim ...`: argv as main got it, argv[1] being "sim".
int RunSimCommand(int argc, char** argv);

}  // namespace sotka
