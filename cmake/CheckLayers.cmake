# Checks that the folders of a layer include only their own floor and the floors below.
#   cmake -DSOURCE_DIR=<src/core> -P CheckLayers.cmake
#   cmake -DSOURCE_DIR=<src/gui> -DTABLE=gui -P CheckLayers.cmake
# Fails, naming file, line and include, when an include climbs or leaves the table;
# also when the core includes a widget header. The window families of the GUI may
# include any folder of the core.
#
cmake_minimum_required(VERSION 3.25)

# The floors of the core, lowest first: each folder may include itself and the folders listed.
set(CORE_FLOORS text install base housekeeping archive xml search model library db refdb bookindex editor naming checks run)
set(FLOOR_text         text)
set(FLOOR_install      install)
set(FLOOR_base         base install text)
set(FLOOR_housekeeping housekeeping base install text)
set(FLOOR_archive      archive base install text)
set(FLOOR_xml          xml base install text)
set(FLOOR_search       search xml base install text)
set(FLOOR_model        model xml base install text)
set(FLOOR_library      library model archive xml base install text)
set(FLOOR_db           db base install text)
set(FLOOR_refdb        refdb db model xml base install text)
set(FLOOR_bookindex    bookindex db model xml archive base install text)
set(FLOOR_editor       editor refdb db model xml base install text)
set(FLOOR_naming       naming editor model xml base install text)
set(FLOOR_checks       checks editor refdb db model xml base install text)
set(FLOOR_run          run checks naming editor bookindex refdb db model search xml archive housekeeping base install text)

if(TABLE STREQUAL "gui")
  # The window families, lowest first; each also sees the whole core.
  set(FLOORS widgets refdialogs bookeditor mainwindow)
  set(FLOOR_widgets    widgets ${CORE_FLOORS})
  set(FLOOR_refdialogs refdialogs widgets ${CORE_FLOORS})
  set(FLOOR_bookeditor bookeditor refdialogs widgets ${CORE_FLOORS})
  set(FLOOR_mainwindow mainwindow bookeditor refdialogs widgets ${CORE_FLOORS})
else()
  set(FLOORS ${CORE_FLOORS})
endif()

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
set(problems "")
file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  if(folder STREQUAL file)
    continue()  # files at the top of the core belong to no floor
  endif()
  if(NOT folder IN_LIST FLOORS)
    string(APPEND problems "${file}: folder ${folder} is not in the floor table\n")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^/\"]+)/[^\"]+\"")
      set(target ${CMAKE_MATCH_1})
      if(NOT target IN_LIST FLOOR_${folder})
        string(APPEND problems "${file}: ${line} (${folder} may include: ${FLOOR_${folder}})\n")
      endif()
    elseif(NOT TABLE STREQUAL "gui" AND
           line MATCHES "#[ \t]*include[ \t]*<(QtWidgets[^>]*|QWidget|QDialog|QMainWindow|QApplication|QMessageBox)>")
      string(APPEND problems "${file}: ${line} (no widget header in the core)\n")
    endif()
  endforeach()
endforeach()

if(problems)
  message(NOTICE "Includes that break the floors:\n${problems}")
  message(FATAL_ERROR "the floors are broken")
endif()
list(LENGTH files count)
message(STATUS "floors kept by ${count} files")
