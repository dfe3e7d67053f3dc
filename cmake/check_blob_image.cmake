# Configures the tree with a blob directory that holds a firmware image of its
# own and checks the build carries that image, not the generated stand-in
# (run by CTest with cmake -P):
#   -DSOURCE=dir -DSCRATCH=dir -DGENERATOR=name
# The carried-file table is generated, not compiled: the choice of the image is
# what is checked, the embedding itself is covered by the files tests.
foreach(variable IN ITEMS SOURCE SCRATCH GENERATOR)
  if(NOT ${variable})
    message(FATAL_ERROR "check_blob_image: ${variable} is not given")
  endif()
endforeach()

string(RANDOM LENGTH 12 suffix)
set(root ${SCRATCH}/blob-image-${suffix})
set(blobs ${root}/blobs)
file(MAKE_DIRECTORY ${blobs})
foreach(name IN ITEMS QorIo.sys QorIo64.sys devconAMD64.exe)
  file(WRITE ${blobs}/${name} "${name} of the line\n")
endforeach()
# 1024 bytes that no generated image holds: 0x5A repeated.
string(REPEAT "Z" 1024 image)
file(WRITE ${blobs}/1300BC00.ROM "${image}")

execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${root}/build -G ${GENERATOR} -DTAMSEL_BLOB_DIR=${blobs}
          -DTAMSEL_BENCHMARKS=OFF
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE code)
set(table ${root}/build/embedded/built_in_files.cpp)
if(code EQUAL 0)
  execute_process(COMMAND ${CMAKE_COMMAND} --build ${root}/build --target embedded/built_in_files.cpp
                  OUTPUT_VARIABLE build_out ERROR_VARIABLE build_err RESULT_VARIABLE build_code)
endif()

set(problems "")
if(NOT code EQUAL 0)
  list(APPEND problems "configure failed (${code}): ${err}")
else()
  if(NOT out MATCHES "Carried firmware image: [^\n]*/blobs/1300BC00.ROM \\(1024 bytes\\)")
    list(APPEND problems "the configure does not name the blob directory's image")
  endif()
  file(READ ${root}/build/embedded/built_in_image_kind.cpp kind)
  if(NOT kind MATCHES "CarriedImageKind::kFirmware")
    list(APPEND problems "BuiltInImageKind() does not say kFirmware")
  endif()
  if(NOT build_code EQUAL 0)
    list(APPEND problems "generating the carried-file table failed: ${build_out}${build_err}")
  else()
    file(READ ${table} source)
    string(REPEAT " 90," 19 row)
    if(NOT source MATCHES "blobs/1300BC00.ROM \\(1024 bytes\\)\nconst uint8_t kBlock136\\[\\] = {\n    90,${row}\n")
      list(APPEND problems "block 136 of the carried files is not the blob directory's image")
    endif()
    if(source MATCHES "default_image.rom")
      list(APPEND problems "the generated stand-in is still carried")
    endif()
  endif()
endif()
file(REMOVE_RECURSE ${root})
if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "check_blob_image:\n  ${text}")
endif()
