@echo off
rem csvmask-drop.bat: drop source tables (BASE.csv) or category files (BASE.tx1) of the kit on
rem this file in Explorer. For each file, in the order given, it runs csvmask.exe, which sits
rem beside this file, in the file's own folder with the file's name without its extension as
rem the base name. Started without a file, it shows drop-usage.txt. It pauses at the end, so
rem that every message can be read, and ends with exit status -1 when any run failed.
rem
rem Every path is used in double quotes, and delayed expansion is off, so blanks, &, (, ), ^,
rem % and ! in names are taken as they are. The last line ends the command processor that
rem Explorer started, so that nothing after a path that Explorer left unquoted can run.
setlocal EnableExtensions DisableDelayedExpansion
set "kit=%~dp0"
if "%~1"=="" goto usage
set status=0
:next
rem A path that does not lead to a file (Explorer passed it cut short, say) is handed to the
rem program whole, which then says which file it cannot find.
if not exist "%~f1" goto missing
cd /d "%~dp1"
"%kit%csvmask.exe" "%~n1"
if not "%errorlevel%"=="0" goto failed
goto shifted
:missing
"%kit%csvmask.exe" "%~dpn1"
:failed
set status=-1
:shifted
shift
if not "%~1"=="" goto next
pause
exit %status%
:usage
type "%kit%drop-usage.txt"
pause
exit 0
