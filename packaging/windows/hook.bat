@echo off
rem After-call hook: the BBS runs it with the task number when a caller hangs
rem up, e.g. "hook.bat 01". Set the board's folders below, or in the
rem environment the BBS gives the hook. Each call appends the date and time,
rem the task, what the program said and its exit status to the log.
setlocal EnableExtensions DisableDelayedExpansion

if not defined MAX set "MAX=C:\MAX"
if not defined MCMAIL set "MCMAIL=C:\MCMAIL"
rem callink.exe, or callinkd.exe for the German edition, beside this file.
if not defined CALLINK set "CALLINK=%~dp0callink.exe"
if not defined CALLINK_LOG set "CALLINK_LOG=%~dp0callink.log"
rem A failure ends the run with its error number, so the log shows it.
set "CALLINK_FAIL_STATUS=1"

rem The task: letters and digits, nothing the shell could run. Until it is
rem checked it is only ever expanded inside quotes.
set "TASK=%~1"
if not defined TASK goto usage
rem Split at every letter and digit: anything left is some other character.
set "ALNUM=0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
for /f "delims=%ALNUM%" %%c in ("%TASK%") do goto usage

rem The log's redirections come first: "01>>" would redirect handle 1.
>>"%CALLINK_LOG%" echo %DATE% %TIME% task %TASK%
"%CALLINK%" %TASK% <NUL >>"%CALLINK_LOG%" 2>&1
set "STATUS=%ERRORLEVEL%"
>>"%CALLINK_LOG%" echo status %STATUS%
exit /b %STATUS%

:usage
echo usage: hook.bat TASK (the task number, e.g. 01) 1>&2
exit /b 2
