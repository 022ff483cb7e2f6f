# Empties the smoke run's work directory: cmake -DDIR=<dir> -P fresh_dir.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR}/corpus)
