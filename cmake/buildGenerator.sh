# The generator a new build folder gets (sourced by scripts/test and tests/build/generatorKeepsBuildsIncremental.sh).
# Ninja when it is there and can follow the headers each file includes: ninja reads a name in the compiler's list of
# them only up to a character such as an apostrophe, a quote, "&" or ";" (blanks and letters of any alphabet are
# fine), so under a folder whose path holds one every object would count as out of date and every build would
# compile everything again; make then. A folder configured before keeps its generator.

# ninjaReadsPath PATH: whether every character of the path is one ninja reads in a name of the compiler's list.
ninjaReadsPath() {
  local LC_ALL=C
  [[ "$1" =~ ^[][A-Za-z0-9+,/_:.~(){}%=@!\ $'\x80'-$'\xff'-]*$ ]]
}

# buildGenerator FOLDER SOURCE: the cmake option for the generator of the build folder (an absolute path) of the
# source folder, or nothing (cmake's default, make).
buildGenerator() {
  if [ ! -f "$1/CMakeCache.txt" ] && command -v ninja >/dev/null && ninjaReadsPath "$1" && ninjaReadsPath "$2"; then
    echo "-GNinja"
  fi
}
